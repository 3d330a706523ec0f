#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Byte-order-mark detection and the reading and writing of text files in the encoding they came in.
// `Utf8WithoutMark` is never detected by a mark: only `decodeTextFile` gives it.
enum class TextEncoding { Ansi, Utf8, Utf16BigEndian, Utf16LittleEndian, Utf7, Utf8WithoutMark };

// The mark found at the start of `firstLine` (its raw bytes), in the order the system has always
// compared them; no mark gives Ansi.
TextEncoding detectByteOrderMark(const QByteArray& firstLine);

// Opens `path` (others may keep writing it), reads its first line and tells its encoding.
// A missing or unreadable file gives Ansi.
TextEncoding ReadBOMandDetectEncoding(const QString& path);

struct DecodedText {
    TextEncoding encoding = TextEncoding::Ansi;
    QString text;
};

// Decodes `bytes` by their mark (which is dropped), else as ANSI.
DecodedText decodeWithByteOrderMark(const QByteArray& bytes);

// A text file that people edit (a letter or message model): decoded by its mark; without one, bytes
// that are valid UTF-8 and hold characters beyond ASCII are UTF-8 (as editors save by default
// today), and anything else is ANSI.
DecodedText decodeTextFile(const QByteArray& bytes);

// Encodes `text` in `encoding`, with its mark for the Unicode forms (none for Utf8WithoutMark).
QByteArray encodeWithByteOrderMark(const QString& text, TextEncoding encoding);

// Splits text into lines at CR LF, LF or CR; a final line break does not start another line.
QStringList splitLines(const QString& text);

// Joins lines with CR LF after each one.
QString joinLinesCrLf(const QStringList& lines);

// True when `bytes` is valid UTF-8 throughout.
bool isValidUtf8(const QByteArray& bytes);
