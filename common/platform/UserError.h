#pragma once

#include <QString>

#include <stdexcept>

// An error meant for the user's eyes: its text is a complete message in the user's language. A
// routine that cannot go on throws it; the program's general error report shows the text and the
// program goes on.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const noexcept { return m_text; }
    // what() as the user reads it: the text is kept in UTF-8 on every system.
    static QString textOf(const std::exception& e) {
        if (const auto* user = dynamic_cast<const UserError*>(&e)) {
            return user->text();
        }
        return QString::fromUtf8(e.what());
    }

private:
    QString m_text;
};
