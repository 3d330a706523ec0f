#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class FilaProcesso;
class SendAttempts;

// Whether the queue database takes writes, and the rows the page took that it has not recorded.
// A row the page took is never handed over again, whatever the file says: until its mark is
// written it is kept here (in memory only: a relay that ends with the file still refusing leaves
// the row waiting for its next run), and the mark is tried again at every tick and at the end.
// Any write that the file refuses, of the queue or of the tables beside it, makes it refusing;
// it takes writes again once the kept marks, or a write of its own, go through.
class QueueWrites {
public:
    QueueWrites(FilaProcesso& fila, SendAttempts& attempts);
    ~QueueWrites();
    QueueWrites(const QueueWrites&) = delete;
    QueueWrites& operator=(const QueueWrites&) = delete;

    // The page took row `id` at `when`: its mark is written now, or kept for later.
    void taken(qint64 id, const QDateTime& when);
    // Writes the kept marks (or, with none kept, a write of its own while the file refuses).
    // True when the file takes writes and nothing is kept.
    bool retry();

    bool refusing() const { return !m_refusal.isEmpty(); }
    // What the database said when it last refused; empty while it takes writes.
    const QString& refusal() const { return m_refusal; }
    bool kept(qint64 id) const { return m_taken.contains(id); }
    QList<qint64> keptRows() const { return m_taken.keys(); }

    // Called when the file starts or stops refusing, or refuses for another reason.
    std::function<void()> changed;

private:
    void refused(const QString& reason);
    void setRefusal(const QString& reason);
    // False while the mark is not written; a row the queue no longer holds counts as recorded.
    bool mark(qint64 id, const QDateTime& when);

    FilaProcesso& m_fila;
    SendAttempts& m_attempts;
    QMap<qint64, QDateTime> m_taken;
    QString m_refusal;
    quint64 m_refusals = 0;
};
