#pragma once

#include <QString>

// Every message box and question of the programs goes through this interface, so that tests can
// answer and read what was shown.
class Prompt {
public:
    enum class Icon { Information, Warning, Error, Question };
    // The answer a question starts on, the one that Enter gives.
    enum class Answer { Yes, No };

    virtual ~Prompt() = default;

    virtual void message(Icon icon, const QString& title, const QString& text) = 0;

    // A Yes/No question; true for Yes.
    virtual bool ask(const QString& title, const QString& text, Icon icon = Icon::Question,
                     Answer preselected = Answer::Yes) = 0;
};
