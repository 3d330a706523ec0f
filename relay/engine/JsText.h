#pragma once

#include <QString>
#include <QStringView>

// Text that goes between the double quotes of a script string run in the page. Everything that the
// command texts insert passes through here, so that no argument can end its string early, turn a
// backslash into an escape, or carry a raw line break into the script.

// Free message text for the page's send functions. Keeps the conventions the page relies on
// (CR LF arrives as a line break, a lone CR is dropped, a lone LF becomes "<br>") and escapes the
// rest: backslashes, double quotes, every other control character, U+2028, U+2029 and unpaired
// surrogates.
QString EscapeJSText(QStringView text);

// The free text as a command inserts it: blanks and control characters at both ends are dropped as
// they always were (so a text ending in CR LF keeps its final line break), then EscapeJSText.
QString prepareFreeText(QStringView text);

// Any other text, decoded by the page exactly as given: the escapes of a JSON string.
QString jsStringContent(QStringView text);

// Appends jsStringContent(text) to `out` without building it first; `dropLineBreaks` leaves CR and
// LF out altogether (base64 text split into lines). jsStringContentLength tells the size in
// advance so that large texts are built in one reservation.
void appendJsStringContent(QString& out, QStringView text, bool dropLineBreaks = false);
qsizetype jsStringContentLength(QStringView text, bool dropLineBreaks = false);
