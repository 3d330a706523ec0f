#pragma once

#include <QString>

// Every message box and question of the programs goes through this interface, so that tests can
// answer and read what was shown.
class Prompt {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~Prompt() = default;

    virtual void message(Icon icon, const QString& title, const QString& text) = 0;

    // A Yes/No question; true for Yes.
    virtual bool ask(const QString& title, const QString& text) = 0;
};
