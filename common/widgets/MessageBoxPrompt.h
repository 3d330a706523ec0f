#pragma once

#include "common/platform/Prompt.h"

// Message boxes on the screen.
class MessageBoxPrompt final : public Prompt {
public:
    void message(Icon icon, const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
};
