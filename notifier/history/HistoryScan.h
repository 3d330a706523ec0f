#pragma once

#include "notifier/history/HistoryCustomer.h"
#include "notifier/history/MessageJoiner.h"
#include "notifier/history/SentMessage.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <functional>

// What a read of the history brings to a window: messages new or changed, messages merged into
// others, and the count of lines that could not be read so far.
struct HistoryUpdate {
    QList<SentMessage> upserts;
    QList<quint32> removed;
    int unreadable = 0;
    bool loaded = false; // every file has been read once
};
Q_DECLARE_METATYPE(HistoryUpdate)

// One window's reading of the history files of an installation: the whole history once, newest
// month first so that the first screen fills early, then only the bytes appended to each file
// since the last read. Not thread-safe: one thread at a time.
class HistoryScan {
public:
    // `installation` ends with "/".
    HistoryScan(QString installation, const HistoryCustomer& customer);

    // Reads every file, one month at a time, newest first, handing each month's changes to
    // `deliver`. Stops early when `cancel` is set.
    void loadAll(const std::function<void(HistoryUpdate)>& deliver, const std::atomic_bool& cancel);
    // Reads what the writers appended since the last read (new files included).
    HistoryUpdate refresh();

    const MessageJoiner& joiner() const { return m_joiner; }
    int unreadable() const { return m_unreadable; }

private:
    QList<History::Record> readFrom(const QString& path);
    QList<History::Record> readCustomerFrom(const QString& path);
    HistoryUpdate updateOf(const MessageJoiner::Changes& changes) const;

    QString m_installation;
    CustomerFilter m_filter;
    MessageJoiner m_joiner;
    QHash<QString, qint64> m_offsets;
    QDate m_newestMonth;
    int m_unreadable = 0;
};
