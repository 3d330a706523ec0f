#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (the notifier's killtask, a shutdown, Ctrl+C) into a signal on the
// user-interface thread, so the relay ends through the same orderly stop as its tray menu and the
// browser writes its profile. One instance per process; the signals keep their default action
// before it exists and after it is gone.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isActive() const;

signals:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
