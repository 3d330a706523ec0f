#pragma once

#include "common/platform/Prompt.h"

#include <memory>

class QMessageBox;

// Message boxes on the screen. The programs' texts break their lines with a carriage return; the
// boxes show it as a line break.
class MessageBoxPrompt final : public Prompt {
public:
    void message(Icon icon, const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text, Icon icon, Answer preselected) override;

    // The boxes that message() and ask() show, built but not shown.
    static std::unique_ptr<QMessageBox> messageBox(Icon icon, const QString& title, const QString& text);
    static std::unique_ptr<QMessageBox> questionBox(const QString& title, const QString& text, Icon icon,
                                                    Answer preselected);
};
