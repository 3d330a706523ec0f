#pragma once

#include "common/platform/Prompt.h"

#include <QList>
#include <QString>

#include <functional>

// Records every message and question, and answers questions from a script (No when it runs out).
class ScriptedPrompt final : public Prompt {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        bool question;
        Answer preselected = Answer::Yes; // questions only
    };

    void message(Icon icon, const QString& title, const QString& text) override {
        shown.append({icon, title, text, false});
        if (whileShown)
            whileShown(shown.last());
    }
    bool ask(const QString& title, const QString& text, Icon icon, Answer preselected) override {
        shown.append({icon, title, text, true, preselected});
        if (whileShown)
            whileShown(shown.last());
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QList<bool> answers;
    QList<Shown> shown;
    // Runs while a box is up, as a user acting before closing it.
    std::function<void(const Shown&)> whileShown;
};
