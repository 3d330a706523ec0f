/*
 * Reads lines through one byte buffer, in which m_pos to m_end holds the unread bytes. fill()
 * moves those bytes to the front, doubles the buffer when it is full and appends the next read.
 * readLine returns a view into the buffer, so a later fill may move or reallocate the bytes that
 * view points at. open() must come first.
 */
#include "common/platform/LineReader.h"

#include "common/platform/FileError.h"

#include <cstring>

namespace {
constexpr qsizetype kBlock = 1 << 20;
}

LineReader::LineReader(const QString& path)
    : m_file(path) {}

bool LineReader::open() {
    if (!m_file.exists())
        return false;
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(m_file.fileName() + u": " + m_file.errorString());
    // Small files get a small block; the block grows when a line does not fit.
    m_buffer.resize(qBound(qint64(4096), m_file.size() + 1, qint64(kBlock)));
    return true;
}

bool LineReader::fill() {
    if (m_eof)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    const qint64 got = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got < 0)
        throw FileError(m_file.fileName() + u": " + m_file.errorString());
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end += got;
    return true;
}

bool LineReader::atEnd() {
    if (m_pos < m_end)
        return false;
    // Asking the file rather than reading ahead keeps the last line's view intact.
    return m_eof || m_file.atEnd();
}

QByteArrayView LineReader::readLine() {
    qsizetype scanned = m_pos;
    for (;;) {
        const char* base = m_buffer.constData();
        const qsizetype span = m_end - scanned;
        // The CR search stops at the first LF, so the earlier line end wins: in "a\nb\r" the LF
        // ends "a".
        const auto* lf = static_cast<const char*>(std::memchr(base + scanned, '\n', size_t(span)));
        const qsizetype limit = lf ? lf - base : m_end;
        const auto* cr = static_cast<const char*>(std::memchr(base + scanned, '\r', size_t(limit - scanned)));
        const char* hit = cr ? cr : lf;
        if (hit) {
            const qsizetype lineEnd = hit - base;
            // A CR that is the last buffered byte may be the first half of a CR LF split across
            // reads. Offsets are kept relative to m_pos because fill() moves the data.
            if (*hit == '\r' && lineEnd + 1 == m_end && !m_eof) {
                // The CR closes the block: read on to see whether an LF follows it.
                const qsizetype offset = lineEnd - m_pos;
                fill();
                scanned = m_pos + offset;
                continue;
            }
            const QByteArrayView line(base + m_pos, lineEnd - m_pos);
            m_pos = lineEnd + 1;
            if (*hit == '\r' && m_pos < m_end && base[m_pos] == '\n')
                ++m_pos;
            return line;
        }
        const qsizetype offset = m_end - m_pos;
        // No line end appears before the end of the file, so the rest is the last line; it is
        // empty when nothing remains.
        if (!fill()) {
            const QByteArrayView line(m_buffer.constData() + m_pos, m_end - m_pos);
            m_pos = m_end;
            return line;
        }
        scanned = m_pos + offset;
    }
}
