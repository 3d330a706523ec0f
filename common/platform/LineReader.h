#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// Reads a text file line by line in large blocks. A line ends at CR LF, LF or CR; the line end is
// skipped after the line is read, so atEnd() is true right after the file's last line was read,
// whether or not a line end follows it.
class LineReader {
public:
    explicit LineReader(const QString& path);

    // False when the file does not exist; throws FileError when it exists but cannot be opened.
    bool open();

    bool atEnd();

    // The next line without its line end; empty at the end of the file. The view stays valid until
    // the next readLine() (atEnd() leaves it alone). Throws FileError on a read error.
    QByteArrayView readLine();

private:
    bool fill();

    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_eof = false;
};
