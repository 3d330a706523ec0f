#pragma once

#include "common/history/HistoryRecord.h"
#include "notifier/history/SentMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Joins history lines into messages. A notifier's "entregue-ao-relay" line starts a WhatsApp
// letter; the relay's lines join it by the hand-off file (the nearest earlier letter of that file:
// a birthday letter's file name comes back every year) or by the message id; e-mail and SMS lines
// are messages of their own. Lines may come in any order between batches (a later month read
// first, an acknowledgement before the line that took its message, the relay's clock ahead of a
// workstation's), so a message may be found to be part of another one later: it is then merged
// into it and reported as removed.
class MessageJoiner {
public:
    struct Changes {
        QSet<quint32> changed; // new or changed messages
        QSet<quint32> removed; // merged into another one
        bool isEmpty() const { return changed.isEmpty() && removed.isEmpty(); }
    };

    // Adds lines; a batch is joined in time order.
    Changes add(QList<History::Record> records);

    const SentMessage* message(quint32 key) const;
    qsizetype size() const { return m_alive; }
    // The messages alive now, in no particular order.
    QList<SentMessage> messages() const;

    // How far apart the clocks of two writers may be.
    static constexpr qint64 clockSkewMs = 10 * 60 * 1000;
    // How long a letter may wait in the hand-off folder before the relay takes it.
    static constexpr qint64 queueLimitMs = 30LL * 24 * 60 * 60 * 1000;

private:
    struct Slot {
        SentMessage message;
        bool alive = true;
        bool anchored = false; // a notifier's "entregue-ao-relay" line is part of it
        bool taken = false;    // the relay took it, or gave it up ("enviado", "nao-enviado", "sem-whatsapp")
        qint64 when = 0;       // message.quando in milliseconds since the epoch
    };

    // `when` is the record's time in milliseconds since the epoch.
    quint32 addOne(const History::Record& record, qint64 when, Changes& changes);
    quint32 newMessage(const History::Record& record, qint64 when, Changes& changes);
    quint32 letterFor(const History::Record& record, qint64 when, bool takenLine) const;
    quint32 unanchoredFor(const History::Record& record, qint64 when) const;
    void apply(quint32 key, const History::Record& record, qint64 when, bool fromNotifier);
    quint32 merge(quint32 into, quint32 from, Changes& changes);
    void indexFile(quint32 key);
    void unindexFile(quint32 key);
    QString intern(const QString& text);

    QList<Slot> m_slots; // key - 1 is the index
    qsizetype m_alive = 0;
    QHash<QString, quint32> m_byId;
    QHash<QString, QList<quint32>> m_byFile; // the messages of a hand-off file, earliest first
    QSet<QString> m_strings;                 // one copy of each repeated text
};
