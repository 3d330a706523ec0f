#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class DevToolsPipe;

// The browser's process, started with its debugging pipe on descriptors 3 (the browser reads what
// we write) and 4 (we read what the browser writes). The browser and its helpers die with this
// program: on Linux the child leads a process group of its own, which terminate() and kill()
// signal as a whole, and the kernel kills it when this program ends, even by SIGKILL (a
// parent-death signal). It inherits no other descriptor of ours; its standard output and error go
// to a file or nowhere.
//
// Start it from the thread that lives as long as the program (the main thread): the parent-death
// signal follows the thread that started the child.
class BrowserProcess : public QObject {
    Q_OBJECT
public:
    // How long the end of this object waits for a killed browser to be gone.
    static constexpr int kReapLimitMs = 5000;

    explicit BrowserProcess(QObject* parent = nullptr);
    // Kills the whole group when it still runs, and waits up to the reap limit for the browser to
    // be gone; one that is not is left to the system.
    ~BrowserProcess() override;
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // The browser's standard output and error are appended to this file; empty (the default)
    // discards them. Set before start().
    void setOutputFile(const QString& file) { m_outputFile = file; }

    // Starts `program`. False, with errorString(), when it cannot be run (not found, not
    // executable, no pipes). Once only per object.
    bool start(const QString& program, const QStringList& arguments);
    QString errorString() const { return m_error; }

    // Our ends of the debugging pipe, once, after a successful start().
    std::unique_ptr<DevToolsPipe> takePipe();

    // Shortens kReapLimitMs (tests).
    void setReapLimit(int ms) { m_reapLimitMs = ms; }

    // The process id (and the group's); 0 before the start.
    qint64 pid() const { return m_pid; }
    bool isRunning() const;

    // Asks the whole group to end (SIGTERM), and ends it at once (SIGKILL).
    void terminate();
    void kill();

signals:
    // The browser's process has ended: its exit code, or the number of the signal that ended it
    // with `bySignal` set. What is left of its group is killed before this is emitted.
    void finished(int exitCode, bool bySignal);

private:
    struct Watch;
    void onExited();
    void signalGroup(int signal);

    QString m_outputFile;
    QString m_error;
    qint64 m_pid = 0;
    bool m_running = false;
    int m_reapLimitMs = kReapLimitMs;
    std::unique_ptr<Watch> m_watch;
    std::unique_ptr<DevToolsPipe> m_pipe;
};
