#pragma once

#include <QByteArray>
#include <QString>

// Texts of a mail message: where the letter's picture is, and header values as they travel.
namespace MailText {

// The source of the letter's picture: the value of the src attribute of its first IMG element
// (element name in upper case, as the composer writes it), trimmed. Only an IMG element's src is
// ever taken. Empty when there is no such element or it has no src.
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
