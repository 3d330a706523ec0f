#pragma once

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryRecord.h"

#include <QDate>
#include <QLatin1StringView>
#include <QString>

class Clock;

// The relay's own history file ("Historico/<AAAA-MM>/relay-<COMPUTADOR>.jsonl"): one line for
// each thing that happened to a WhatsApp message the relay handled. Each line is appended with one
// write, so a crash never loses a line that was written; the relay alone writes this file.
class RelayHistory {
public:
    RelayHistory(const QString& installation, const QString& computer, Clock& clock);

    // What a line is about.
    struct Subject {
        QString destino; // the number's digits with the country code
        QString arquivo; // the hand-off file's name, without its folder
        QString id;      // the message id, where known
        QString assunto; // the letter kind or the document, where known
        QString estacao; // a document's workstation and user
        QString usuario;
    };
    // The subject of a message handed off as `fileName` (a letter or an ERP document) to `number`
    // (any layout): a letter's kind, or a document's workstation and user.
    static Subject forHandOff(const QString& fileName, const QString& number);

    // Appends one line for `evento`, dated now. False (and logged) when it could not be written.
    bool write(QLatin1StringView evento, const Subject& subject, const QString& motivo = {});
    // Appends a line made elsewhere. False (and logged) when it could not be written.
    bool append(const History::Record& record);

    const QString& origin() const { return m_writer.origin(); }

private:
    History::Writer m_writer;
    Clock& m_clock;
    QDate m_cleaned;
};
