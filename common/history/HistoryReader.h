#pragma once

#include "common/history/HistoryRecord.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// Reads history files, which their writers may be appending to while they are read: a last line
// with no LF is not read yet (its writer may be in the middle of it), and a line that does not
// read is skipped and counted.
namespace History {

// Calls `line` with each whole line (without its LF) from byte `offset` on. Returns the offset just
// past the last whole line, where the next read of the same file goes on; `offset` itself when the
// file is missing or unreadable.
qint64 forEachLine(const QString& path, qint64 offset, const std::function<void(QByteArrayView)>& line);

struct ReadResult {
    QList<Record> records;
    int unreadable = 0;    // lines that are not records
    qint64 nextOffset = 0; // where the next read of the file goes on
};

// The records of whole lines from `offset` on. When `keep` is given, only lines for which it is true
// are parsed (a cheap test on the raw bytes, such as a number's digits).
ReadResult readFile(const QString& path, qint64 offset = 0,
                    const std::function<bool(QByteArrayView)>& keep = nullptr);

} // namespace History
