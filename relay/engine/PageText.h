#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Texts too large for one command (the base64 of a file) wait in the page under a key of their
// own, so sends in flight at the same time never mix; the command then takes its text with
// `window.__qorvaText(key)`, a promise of the whole text that can be taken once. A text reaches
// the page either in script pieces or, where the browser allows it, as a file the page reads.
namespace PageText {

// Characters of text per script piece.
inline constexpr qsizetype kPieceChars = 1024 * 1024;

// A new key for a text.
QString newKey();

// The scripts that leave `text` in the page under `key`, in order. Line breaks of `text` are left
// out, as the page never takes them in data.
QStringList inPieces(const QString& key, QStringView text);

// `call`, an expression that reads its text as the variable `d`, run once the text under `key` is
// there: one expression whose value is a promise of the call's own value.
QString takenBy(const QString& key, const QString& call);

// ---- A text read by the page from a file

// Makes the file input that will carry the text under `key` and gives it back (by reference): the
// text is read when a file is set on the input.
QString fileInput(const QString& key);
// The file could not be set on the input: the text under `key` will never come.
QString fileFailed(const QString& key);
// A promise that settles once the page is done with the file under `key` (read or failed).
QString fileDone(const QString& key);

} // namespace PageText
