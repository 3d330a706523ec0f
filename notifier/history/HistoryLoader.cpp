#include "notifier/history/HistoryLoader.h"

#include <QMetaObject>

#include <utility>

HistoryLoader::HistoryLoader(QString installation, QObject* parent)
    : QObject(parent)
    , m_installation(std::move(installation)) {
    qRegisterMetaType<HistoryUpdate>();
    // One read at a time, in order: a refresh goes on from where the read before it ended.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(10000);
}

HistoryLoader::~HistoryLoader() {
    stop();
    m_pool.waitForDone();
}

void HistoryLoader::stop() {
    if (m_cancel)
        *m_cancel = true;
    m_cancel.reset();
    m_scan.reset();
    m_loading = false;
    m_refreshing = false;
}

void HistoryLoader::deliver(const std::shared_ptr<std::atomic_bool>& cancel, HistoryUpdate update) {
    // Runs on the worker; the update reaches this object's thread unless the read was abandoned.
    QMetaObject::invokeMethod(
        this,
        [this, cancel, update = std::move(update)] {
            if (*cancel || cancel != m_cancel)
                return;
            if (update.loaded)
                m_loading = false;
            m_refreshing = false;
            emit updated(update);
        },
        Qt::QueuedConnection);
}

void HistoryLoader::start(const HistoryCustomer& customer) {
    stop();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto scan = std::make_shared<HistoryScan>(m_installation, customer);
    m_cancel = cancel;
    m_scan = scan;
    m_loading = true;
    m_pool.start([this, scan, cancel] {
        scan->loadAll([&](HistoryUpdate update) { deliver(cancel, std::move(update)); }, *cancel);
    });
}

void HistoryLoader::refresh() {
    if (!m_scan || m_loading || m_refreshing)
        return;
    m_refreshing = true;
    auto scan = m_scan;
    auto cancel = m_cancel;
    m_pool.start([this, scan, cancel] {
        if (*cancel)
            return;
        // Delivered even when nothing is new: the next refresh waits for it.
        deliver(cancel, scan->refresh());
    });
}
