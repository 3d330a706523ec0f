#pragma once

#include <QString>

// The letter's markup on its way from the editor to the e-mail channel and the clipboard.
namespace LetterMarkup {

// `html` with every element name in upper case (<p> becomes <P>, </div> becomes </DIV>), the way
// the channel and the users' tools expect a letter; attribute names and values, text, comments
// and the content of quoted values are left as they are.
QString upperCaseElementNames(const QString& html);

// `html` with each picture's src="file:..." turned into the path on disk that the URL names, so
// that the channel finds and attaches the file. Other sources stay.
QString imagePathsOnDisk(const QString& html);

// The refusal of a letter's pictures before it is exported or sent: two or more pictures, or a
// picture format other than JPEG (".BMP", ".GIF", ".PNG" anywhere in the letter, in any case).
// Empty text when the letter may go.
QString recusaImagens(const QString& html);

} // namespace LetterMarkup
