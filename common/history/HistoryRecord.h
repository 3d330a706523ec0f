#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// One line of a history file: something that happened to one message on one channel. The
// notifiers and the relay write them, every workstation reads them to tell a customer's story.
namespace History {

// `canal`
inline constexpr QLatin1StringView canalWhatsApp{"whatsapp"};
inline constexpr QLatin1StringView canalEmail{"email"};
inline constexpr QLatin1StringView canalSms{"sms"};

// `evento`
inline constexpr QLatin1StringView eventoEntregueAoRelay{
    "entregue-ao-relay"}; // a notifier wrote a WhatsApp letter
inline constexpr QLatin1StringView eventoEnviado{
    "enviado"}; // the page, the SMTP server or the provider took it
inline constexpr QLatin1StringView eventoNaoEnviado{"nao-enviado"}; // with `motivo`
inline constexpr QLatin1StringView eventoServidor{"servidor"};      // WhatsApp's acknowledgements
inline constexpr QLatin1StringView eventoEntregue{"entregue"};
inline constexpr QLatin1StringView eventoLido{"lido"};
inline constexpr QLatin1StringView eventoNaoEntregue{
    "nao-entregue"}; // still not delivered 24 h after it was taken
inline constexpr QLatin1StringView eventoSemWhatsApp{"sem-whatsapp"};
inline constexpr QLatin1StringView eventoDescadastrado{"descadastrado"};
inline constexpr QLatin1StringView eventoRecadastrado{"recadastrado"};

struct Record {
    QDateTime quando;
    QString canal;
    QString evento;
    QString destino; // a phone number's digits or an e-mail address
    // Where known; empty otherwise, and then left out of the line.
    QString cliente;
    QString assunto; // the letter or the document
    QString arquivo; // the hand-off file
    QString id;      // the message id
    QString motivo;
    QString estacao;
    QString usuario;

    bool operator==(const Record&) const = default;
};

// One JSON object on one line, UTF-8, ended by LF; `quando` in ISO 8601 with its UTC offset.
QByteArray toLine(const Record& record);

// The record a line holds (with or without its LF), or nothing when the line is not a JSON object
// with a valid `quando` and non-empty `canal`, `evento` and `destino`. Unknown members are
// ignored, so later writers may add some.
std::optional<Record> fromLine(QByteArrayView line);

// ISO 8601 with the offset from UTC ("2026-12-14T13:20:05-03:00").
QString isoWithOffset(const QDateTime& when);

// The JSON object a line holds (with or without its line end), or nothing.
std::optional<QJsonObject> objectOf(QByteArrayView line);
// An object's line: compact JSON ended by LF.
QByteArray lineOf(const QJsonObject& object);

} // namespace History
