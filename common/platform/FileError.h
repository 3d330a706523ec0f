#pragma once

#include <QString>

#include <stdexcept>

// An error that a routine does not handle itself; it travels up to the program's general error
// report, which shows its text and lets the program go on.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};
