/*
 * Appends console log entries to a file named after the current hour, which is read from the clock
 * on every write. Each write filters by label, builds a header with the time, opens the file anew
 * in append mode and writes the entry as 7-bit ASCII.
 */
#include "relay/engine/ConsoleLogWriter.h"

#include "common/platform/Clock.h"

#include <QFile>

ConsoleLogWriter::ConsoleLogWriter(Clock& clock)
    : m_clock(clock) {}

QString ConsoleLogWriter::fileName() const {
    return u"ConsoleMessage"_qs + m_clock.now().toString(u"yyMMdd_HH"_qs) + u".log"_qs;
}

QByteArray ConsoleLogWriter::toAscii7(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        out.append('?');
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
}

void ConsoleLogWriter::write(const QString& folder, const QString& text, const QString& label) const {
    if (label != consoleLabel())
        return;
    const QString entry = u"\r\n\r\n["_qs + m_clock.now().toString(u"dd/MM/yy HH:mm:ss"_qs) + u" - "_qs +
                          label + u"]  \r\n"_qs + text;
    QFile file(folder + fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(toAscii7(entry));
}
