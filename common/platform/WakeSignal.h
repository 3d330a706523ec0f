#pragma once

#include <QObject>

#include <atomic>

// The signal that ends a Clock::waitUntil(): raised once, from any thread. A callback that may
// answer after its wait gave up holds the signal by shared pointer.
class WakeSignal final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void wake() {
        m_raised.store(true, std::memory_order_release);
        emit woken();
    }
    bool raised() const { return m_raised.load(std::memory_order_acquire); }

signals:
    void woken();

private:
    std::atomic<bool> m_raised = false;
};
