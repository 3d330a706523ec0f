/*
 * Splits pipe bytes into NUL-ended messages, keeping the unfinished tail between calls.
 */
#include "relay/devtools/DevToolsFrames.h"

QList<QByteArray> DevToolsFrames::append(QByteArrayView bytes) {
    QList<QByteArray> messages;
    if (m_overflowed || bytes.isEmpty())
        return messages;
    m_buffer.append(bytes);
    qsizetype start = 0;
    for (;;) {
        // The search resumes past bytes already scanned: buffer ab plus c\0d searches from 2,
        // yields abc and keeps d.
        const qsizetype end = m_buffer.indexOf('\0', qMax(start, m_scanned));
        if (end < 0)
            break;
        messages.append(m_buffer.mid(start, end - start));
        start = end + 1;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > m_maxMessage) {
        m_overflowed = true;
        m_buffer.clear();
        m_scanned = 0;
    }
    return messages;
}
