/*
 * LineReader reads a file in blocks and splits it at CR LF, LF or a lone CR. A line may span
 * blocks, and a CR LF may fall across a block boundary.
 */
#include "common/platform/LineReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads until atEnd. A file that cannot be opened gives no lines.
QList<QByteArray> readAllLines(const QString& path, bool& endedAtEnd) {
    LineReader reader(path);
    QList<QByteArray> lines;
    if (!reader.open())
        return lines;
    while (!reader.atEnd())
        lines << reader.readLine().toByteArray();
    endedAtEnd = reader.atEnd();
    return lines;
}

} // namespace

TEST(LineReader, SplitsAtEveryKindOfLineEndAcrossBlocks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    struct Case {
        QByteArray bytes;
        QList<QByteArray> lines;
    };
    // The line is longer than three 1 MiB blocks, so it needs several reads.
    const QByteArray longLine(3 * 1024 * 1024 + 7, 'x');
    // A CR LF that straddles the 1 MiB block boundary must stay one line end.
    QByteArray straddle(1024 * 1024 - 1, 'y');
    // A last line with no line end still counts, an empty line between two line ends is kept, and
    // an empty file has no lines.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n\r\n", {"a", "b", "c", ""}},
        {"", {}},
        {longLine + "\r\nz", {longLine, "z"}},
        {straddle + "\r\nq\r\n", {straddle, "q"}},
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        bool atEnd = false;
        EXPECT_EQ(readAllLines(path, atEnd), c.lines);
    }
}

TEST(LineReader, AMissingFileDoesNotOpen) {
    LineReader reader(QStringLiteral("/nonexistent/file.txt"));
    EXPECT_FALSE(reader.open());
}
