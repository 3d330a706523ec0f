#pragma once

#include <QByteArray>
#include <QString>

#include "common/text/TextEncoding.h"

// Reading and writing the composers' letters.
namespace LetterFile {

// The text of an HTML letter as read from disk: a byte-order mark decides first, then a character
// set the letter declares itself, then valid UTF-8; anything else is a Windows-1252 letter, as
// older letters written on Windows are.
QString decodeHtml(const QByteArray& bytes);

// The document as it is written to disk: UTF-8, declaring that character set in its head (any
// other declaration is dropped), with the doctype of an HTML document.
QByteArray encodeHtml(const QString& documentHtml);

// An SMS model: the text with its encoding, by its byte-order mark; without one, UTF-8 when the
// bytes are valid UTF-8 beyond ASCII, else Windows-1252. Throws FileError when the file cannot be
// read.
DecodedText readText(const QString& path);

// Writes `text` with CR LF line ends in `encoding`; a text that Windows-1252 cannot hold is
// written as UTF-8 with its mark rather than losing characters. False when writing fails.
bool writeText(const QString& path, const QString& text, TextEncoding encoding);

} // namespace LetterFile
