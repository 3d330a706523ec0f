#pragma once

#include "relay/app/FilaProcesso.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// How often the page failed to take each message file and each queue row, kept in a table of its
// own beside filaprocesso (the queue's own table keeps its layout), so that a restart keeps the
// count. A message the page did not take goes behind the others and is tried again after a pause;
// after kGiveUpAttempts such attempts spread over at least kGiveUpConnectedMs while the session
// was connected it is given up: a file is filed as not sent, a row is closed and stays
// "NAOENVIADO" for good.
class SendAttempts {
public:
    static constexpr int kGiveUpAttempts = 3;
    static constexpr qint64 kGiveUpConnectedMs = 10 * 60 * 1000;
    // A message not taken is not offered again before this pause.
    static constexpr qint64 kRetryPauseMs = 60 * 1000;

    struct Record {
        int tentativas = 0;
        QDateTime primeira;
        QDateTime ultima;
        // Time between attempts made within one connected session, summed.
        qint64 conectadoMs = 0;
        // The connected session of the last attempt (0: not connected).
        qint64 sessao = 0;
        QString conteudo; // what the record counts for: a file's content digest
        bool encerrada = false;
        QString motivo;

        bool givesUp() const { return tentativas >= kGiveUpAttempts && conectadoMs >= kGiveUpConnectedMs; }
        // Whether the pause after the last attempt has passed at `now`; a last attempt in the future
        // (the system clock was set back) does not hold the message up.
        bool due(const QDateTime& now) const {
            if (!ultima.isValid())
                return true;
            const qint64 since = ultima.msecsTo(now);
            return since < 0 || since >= kRetryPauseMs;
        }
    };

    explicit SendAttempts(FilaProcesso& fila)
        : m_fila(fila) {}

    // Creates the table when it is missing; the queue's own table is left as it is.
    bool createTable();

    static QString fileKey(const QString& fileName) { return u"arquivo:" + fileName; }
    static QString rowKey(qint64 id) { return u"fila:" + QString::number(id); }

    std::optional<Record> find(const QString& key) const;
    // The records of message files, by file name.
    QHash<QString, Record> files() const;

    // Counts an attempt the page did not take, made at `now` in the connected session `sessao`
    // (0 when not connected). A record that counted for other content starts again.
    Record note(const QString& key, const QString& conteudo, const QDateTime& now, qint64 sessao,
                const QString& motivo);
    // Closes a row's record for good with its reason.
    void close(const QString& key, const QString& motivo);
    void forget(const QString& key);

    // The oldest waiting row that is neither closed, nor pausing after an attempt, nor in `busy`;
    // rows never tried before rows tried before, the longest untried first.
    std::optional<FilaProcesso::Row> nextDueRow(const QDateTime& now, const QSet<qint64>& busy) const;
    // Waiting rows that are not closed.
    int openRowCount() const;

private:
    FilaProcesso& m_fila;
};
