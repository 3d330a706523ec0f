#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The request bodies and headers of the SMS provider's REST service.
namespace ZenviaRequests {

// `text` as a quoted JSON string value, with quotation marks, backslashes and control characters
// escaped.
QString jsonString(const QString& text);

// Today at midnight in the provider's form: "2026-12-13T00:00:00.000Z".
QString schedule(const QDate& today);

// One message object of a batch: "to" is "55" followed by `celular`.
QString messageObject(const QString& from, const QString& celular, const QDate& today, const QString& msg,
                      qint64 id);

// The batch body: `mensagens` is the list of message objects, each followed by a comma.
QString batchBody(const QString& campanha, const QString& mensagens);

// The single test message to `celular` as the settings dialog's box shows it.
QString testBody(const QString& celular, const QString& campanha, qint64 id, const QDate& today);

// The header lines of every request; `conta` and `senha` travel as Basic credentials in
// Windows-1252.
QList<QByteArray> headers(const QString& conta, const QString& senha);

} // namespace ZenviaRequests
