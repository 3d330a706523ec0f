#pragma once

#include "relay/app/FilaProcesso.h"
#include "relay/app/FileIntake.h"
#include "relay/app/RelayHistory.h"

#include <QString>

class Clock;
class NotSentAttachments;
class SentMessages;

// What became of each message the relay handled, as the records keep it: a message the page took is
// remembered for its delivery reports and written to the history as sent; one filed as not sent,
// or without a WhatsApp account, is written with its reason.
class RelayOutcomes {
public:
    RelayOutcomes(SentMessages& sent, RelayHistory& history, const NotSentAttachments& attachments,
                  Clock& clock);

    // The page took a message's text, sent to the account `to` as `text`.
    void textTaken(const FileIntake::Outgoing& message, const QString& to, const QString& text);
    void notSent(const FileIntake::Outgoing& message, const QString& motivo);
    void noAccount(const FileIntake::Outgoing& message);

    // The page took the attachment of queue row `row`, sent to the account `to`.
    void attachmentTaken(const FilaProcesso::Row& row, const QString& to);
    void attachmentNotSent(const FilaProcesso::Row& row, const QString& motivo);

    static RelayHistory::Subject subjectOf(const FileIntake::Outgoing& message);

private:
    RelayHistory::Subject subjectOf(const FilaProcesso::Row& row) const;
    void taken(const RelayHistory::Subject& subject, const QString& to, const QString& corpo, qint64 fila);

    SentMessages& m_sent;
    RelayHistory& m_history;
    const NotSentAttachments& m_attachments;
    Clock& m_clock;
};
