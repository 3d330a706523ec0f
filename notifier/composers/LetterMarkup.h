#pragma once

#include <QString>
#include <QUrl>

// The letter's markup on its way from the editor to the e-mail channel and the clipboard.
namespace LetterMarkup {

// The BODY element of the HTML document `document` as its text stands, from "<body" to "</body>"
// (added when the document does not close it). A document without a BODY tag gets one around what
// follows its head, as a browser reads it.
QString bodyOf(const QString& document);

// `document` with its BODY element (or, without a BODY tag, what follows its head) replaced by
// `body`.
QString withBody(const QString& document, const QString& body);

// The BODY of the rich text editor's document `editorHtml` without the editor's own markers: no
// "-qt-" style property, and the spacing the editor's head asks of paragraphs kept on each
// paragraph, as the head does not travel with the letter.
QString editorBody(const QString& editorHtml);

// `html` with every element name in upper case (<p> becomes <P>, </div> becomes </DIV>), the way
// the channel and the users' tools expect a letter; attribute names and values, text, comments
// and the content of quoted values are left as they are.
QString upperCaseElementNames(const QString& html);

// `html` with each picture's source turned into the path on disk that it names, so that the
// channel finds and attaches the file: a file URL, or a relative name taken from `base` (the
// letter's own address: the file it was read from, or its folder for a new letter). Sources with
// a scheme of their own (https:, data:, ...) stay as they are.
QString imagePathsOnDisk(const QString& html, const QUrl& base);

// The refusal of a letter's pictures before it is exported or sent: two or more pictures, or a
// picture format other than JPEG (".BMP", ".GIF", ".PNG" anywhere in the letter, in any case).
// Empty text when the letter may go.
QString recusaImagens(const QString& html);

// The refusal of the letter's picture as the mail would carry it, naming it: only a JPEG file on
// this computer is attached, and an https:// address stays a link; anything else cannot go. Empty
// text when the letter may go.
QString recusaAnexo(const QString& html);

} // namespace LetterMarkup
