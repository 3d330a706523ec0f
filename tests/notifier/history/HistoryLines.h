#pragma once

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryRecord.h"

#include <QDateTime>
#include <QString>

// History lines as the notifiers and the relay write them, for the tests of the reading side.
namespace HistoryLines {

inline QDateTime at(const QString& when) {
    return QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A notifier hands a letter to the relay.
inline History::Record letter(const QString& when, const QString& arquivo, const QString& destino,
                              const QString& cliente = QStringLiteral("ANA SOUZA")) {
    return {at(when),
            QString(History::canalWhatsApp),
            QString(History::eventoEntregueAoRelay),
            destino,
            cliente,
            QStringLiteral("ANIVER 1"),
            arquivo,
            {},
            {},
            QStringLiteral("CAIXA1"),
            QStringLiteral("ana")};
}

// A line of the relay's about a WhatsApp message.
inline History::Record relay(const QString& when, QLatin1StringView evento, const QString& destino,
                             const QString& arquivo, const QString& id, const QString& motivo = {}) {
    return {
        at(when), QString(History::canalWhatsApp), QString(evento), destino, {}, {}, arquivo, id, motivo, {},
        {}};
}

// A relay line about a document the ERP sent from a workstation.
inline History::Record document(const QString& when, QLatin1StringView evento, const QString& destino,
                                const QString& arquivo, const QString& id, const QString& estacao,
                                const QString& usuario) {
    History::Record r = relay(when, evento, destino, arquivo, id);
    r.assunto = QStringLiteral("NF-e 1234");
    r.estacao = estacao;
    r.usuario = usuario;
    return r;
}

// A notifier's e-mail or SMS.
inline History::Record direct(const QString& when, QLatin1StringView canal, QLatin1StringView evento,
                              const QString& destino, const QString& motivo = {}) {
    return {at(when),
            QString(canal),
            QString(evento),
            destino,
            QStringLiteral("ANA SOUZA"),
            QStringLiteral("Feliz aniversário"),
            {},
            {},
            motivo,
            QStringLiteral("CAIXA1"),
            QStringLiteral("ana")};
}

inline void write(const QString& installation, const QString& origin, const History::Record& record) {
    History::Writer(installation, origin).append(record);
}

} // namespace HistoryLines
