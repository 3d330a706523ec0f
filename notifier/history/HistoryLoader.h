#pragma once

#include "notifier/history/HistoryCustomer.h"
#include "notifier/history/HistoryScan.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Reads a window's history on a worker thread of its own, so that the window never waits on the
// files: the whole history once, then, on each refresh(), only what was appended. Updates arrive
// through updated() on the owner's thread, in the order they were read.
class HistoryLoader : public QObject {
    Q_OBJECT
public:
    // `installation` ends with "/".
    explicit HistoryLoader(QString installation, QObject* parent = nullptr);
    // Stops a read in progress at its next line block and waits for it.
    ~HistoryLoader() override;

    // Starts reading `customer`'s history anew; a read in progress is abandoned.
    void start(const HistoryCustomer& customer);
    // Reads what was appended since; nothing while the first read runs or before start().
    void refresh();
    // Abandons the reading and frees what it holds.
    void stop();

    bool loading() const { return m_loading; }

signals:
    void updated(const HistoryUpdate& update);

private:
    void deliver(const std::shared_ptr<std::atomic_bool>& cancel, HistoryUpdate update);

    QString m_installation;
    QThreadPool m_pool;
    std::shared_ptr<HistoryScan> m_scan;
    std::shared_ptr<std::atomic_bool> m_cancel;
    bool m_loading = false;
    bool m_refreshing = false;
};
