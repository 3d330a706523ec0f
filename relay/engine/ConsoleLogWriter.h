#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

class Clock;

// Appends the browser console's lines to one file per hour, "ConsoleMessageyymmdd_HH.log", in a
// given folder. The files are plain 7-bit ASCII so that any viewer on any machine shows them the
// same; every other character becomes "?".
class ConsoleLogWriter {
public:
    // The only label whose lines are kept; the console hands ignored lines in with other labels.
    static QString consoleLabel() { return QStringLiteral("CONSOLE"); }

    explicit ConsoleLogWriter(Clock& clock);

    // The name of the current hour's file.
    QString fileName() const;

    // Appends `text` under a header line with the time and `label` to the current hour's file in
    // `folder` (with its trailing "/"). Other labels than consoleLabel() write nothing; a file that
    // cannot be written is skipped, since a log must never stop the console.
    void write(const QString& folder, const QString& text, const QString& label) const;

    // One "?" for every character outside 7-bit ASCII (a character beyond the basic plane counts
    // once).
    static QByteArray toAscii7(QStringView text);

private:
    Clock& m_clock;
};
