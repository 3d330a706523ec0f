/*
 * Reads a file from a byte offset in 1 MiB blocks and passes each complete, non-empty line,
 * without its LF, to a callback. It returns the offset just past the last LF, so a line still
 * being written is left for the next read. readFile builds on it to parse records.
 */
#include "common/history/HistoryReader.h"

#include <QFile>

namespace History {

qint64 forEachLine(const QString& path, qint64 offset, const std::function<void(QByteArrayView)>& line) {
    QFile file(path);
    // When the file cannot be opened or seeked, nothing is read and the offset comes back
    // unchanged.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return offset;
    constexpr qint64 blockSize = 1 << 20;
    QByteArray pending;
    qint64 consumed = offset;
    for (;;) {
        const QByteArray block = file.read(blockSize);
        if (block.isEmpty())
            break;
        pending.append(block);
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n', start); end >= 0; end = pending.indexOf('\n', start)) {
            if (end > start)
                line(QByteArrayView(pending).sliced(start, end - start));
            start = end + 1;
        }
        // From offset 100 with "ab\ncd", "ab" is passed, consumed becomes 103, and "cd" waits for
        // more bytes; if none come, it is not counted.
        consumed += start;
        pending.remove(0, start);
    }
    return consumed;
}

ReadResult readFile(const QString& path, qint64 offset, const std::function<bool(QByteArrayView)>& keep) {
    ReadResult result;
    result.nextOffset = forEachLine(path, offset, [&](QByteArrayView line) {
        // Lines the filter rejects are neither parsed nor counted as unreadable; with no filter,
        // every line is parsed.
        if (keep && !keep(line))
            return;
        if (auto record = fromLine(line))
            result.records.append(std::move(*record));
        else
            ++result.unreadable;
    });
    return result;
}

} // namespace History
