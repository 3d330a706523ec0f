#pragma once

#include <QByteArray>
#include <QString>

// Texts of a mail message: where the letter's picture is, and header values as they travel.
namespace MailText {

// The path of the letter's first picture: only when the letter holds "<IMG" (exact case), the text
// behind the first "src=" and its opening quote, trimmed, up to the next double quote. Empty when
// there is no picture.
QString imagePath(const QString& corpo);

// A header value on one line: line breaks become blanks, so no value can add a header; text
// outside US-ASCII travels as RFC 2047 encoded words in UTF-8.
QByteArray headerText(const QString& text);

// "Display Name <address>" for a From header; the bare address when there is no name.
QByteArray mailbox(const QString& displayName, const QString& address);

// A To header value: the recipient as given, with a display name of "Name <address>" encoded
// like the sender's.
QByteArray recipient(const QString& to);

// The address inside the angle brackets of "Name <address>", or the whole text trimmed.
QString addressOf(const QString& recipient);

} // namespace MailText
