#include "notifier/history/HistoryScan.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <utility>

namespace {

// "…/Historico/2026-12/CAIXA-ana.jsonl" → 2026-12-01.
QDate monthOf(const QString& path) {
    const QString month = QFileInfo(path).dir().dirName();
    return QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

HistoryScan::HistoryScan(QString installation, const HistoryCustomer& customer)
    : m_installation(std::move(installation))
    , m_filter(customer) {}

QList<History::Record> HistoryScan::readFrom(const QString& path) {
    if (!m_filter.isEveryone())
        return readCustomerFrom(path);
    QList<History::Record> records;
    const qint64 offset = m_offsets.value(path, 0);
    const qint64 next = History::forEachLine(path, offset, [&](QByteArrayView line) {
        if (!m_filter.mayMatch(line))
            return;
        auto record = History::fromLine(line);
        if (!record)
            ++m_unreadable;
        else if (m_filter.matches(*record))
            records.append(std::move(*record));
    });
    m_offsets.insert(path, next);
    return records;
}

// One customer's lines are few among many: the file's new bytes are searched as a whole for the
// customer's numbers and address, and only the lines around a hit are read.
QList<History::Record> HistoryScan::readCustomerFrom(const QString& path) {
    QList<History::Record> records;
    const qint64 offset = m_offsets.value(path, 0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return records;
    const QByteArray bytes = file.readAll();
    // A last line with no LF is not read yet: its writer may be in the middle of it.
    const qsizetype whole = bytes.lastIndexOf('\n') + 1;
    m_offsets.insert(path, offset + whole);
    const QByteArrayView text = QByteArrayView(bytes).first(whole);
    QList<qsizetype> starts;
    for (const QByteArray& needle : m_filter.needles()) {
        const QByteArrayMatcher matcher(needle);
        const QByteArray lowered =
            m_filter.needleIgnoresCase(needle) ? text.toByteArray().toLower() : QByteArray();
        const QByteArrayView haystack = lowered.isNull() ? text : QByteArrayView(lowered);
        for (qsizetype at = matcher.indexIn(haystack); at >= 0; at = matcher.indexIn(haystack, at + 1)) {
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            starts.append(start);
            at = text.indexOf('\n', at); // the next hit is on a later line
            if (at < 0)
                break;
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (const qsizetype start : std::as_const(starts)) {
        const qsizetype end = text.indexOf('\n', start);
        const QByteArrayView line = text.sliced(start, end - start);
        if (line.isEmpty())
            continue;
        auto record = History::fromLine(line);
        if (!record)
            ++m_unreadable;
        else if (m_filter.matches(*record))
            records.append(std::move(*record));
    }
    return records;
}

HistoryUpdate HistoryScan::updateOf(const MessageJoiner::Changes& changes) const {
    HistoryUpdate update;
    update.upserts.reserve(changes.changed.size());
    for (const quint32 key : changes.changed) {
        if (const SentMessage* message = m_joiner.message(key))
            update.upserts.append(*message);
    }
    update.removed = changes.removed.values();
    update.unreadable = m_unreadable;
    return update;
}

void HistoryScan::loadAll(const std::function<void(HistoryUpdate)>& deliver, const std::atomic_bool& cancel) {
    QMap<QDate, QStringList> byMonth;
    for (const QString& path : History::allFiles(m_installation))
        byMonth[monthOf(path)].append(path);
    const QList<QDate> months = byMonth.keys();
    for (auto month = months.crbegin(); month != months.crend(); ++month) {
        if (cancel)
            return;
        if (!m_newestMonth.isValid() || *month > m_newestMonth)
            m_newestMonth = *month;
        QList<History::Record> records;
        for (const QString& path : byMonth.value(*month)) {
            records += readFrom(path);
            if (cancel)
                return;
        }
        deliver(updateOf(m_joiner.add(std::move(records))));
    }
    HistoryUpdate done;
    done.unreadable = m_unreadable;
    done.loaded = true;
    deliver(std::move(done));
}

HistoryUpdate HistoryScan::refresh() {
    // Writers append to the month of their line; the month before may still get a late line.
    const QDate from = m_newestMonth.isValid() ? m_newestMonth.addMonths(-1) : QDate();
    QList<History::Record> records;
    for (const QString& path : History::allFiles(m_installation, from)) {
        const QDate month = monthOf(path);
        if (!m_newestMonth.isValid() || month > m_newestMonth)
            m_newestMonth = month;
        if (QFileInfo(path).size() == m_offsets.value(path, 0))
            continue;
        records += readFrom(path);
    }
    HistoryUpdate update = updateOf(m_joiner.add(std::move(records)));
    update.loaded = true;
    return update;
}
