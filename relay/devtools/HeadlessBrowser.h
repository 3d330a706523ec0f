#pragma once

#include "relay/devtools/BrowserLaunch.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class BrowserProcess;
class Clock;
class DevToolsConnection;
class DevToolsSession;
class QTemporaryDir;
class Timer;

// The relay's browser over its whole life: started with the launch settings, asked for its
// version, one page opened and attached (its session carries the page's commands and events),
// watched until it ends. Ends in one of three ways, each announced once:
// - ended(): after close() or kill(), once the process is gone;
// - failed(why): the start did not come through (program missing, no answer in time);
// - crashed(why): after ready(), the page crashed or went away, the pipe closed or the process
//   ended by itself. What is left of the browser is killed; make a new object to start again.
//
// When the launch gives no user agent, the browser's own is used with "HeadlessChrome" written as
// "Chrome" (see BrowserIdentity); it is given at launch, so that the page's workers carry it too.
// The first start with a new browser program learns it through a short start of its own in a
// throw-away profile (every start, when the launch names no profile folder to keep it in).
class HeadlessBrowser : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Starting, Ready, Closing, Ended };

    static constexpr int kStartTimeoutMs = 30000;
    // The short start that learns the user agent is killed after this; the start goes on without.
    static constexpr int kProbeTimeoutMs = 30000;
    // How long a start whose pipe closed waits for the process's end, to tell its exit code.
    static constexpr int kExitWaitMs = 2000;
    static constexpr int kCloseGraceMs = 5000;

    HeadlessBrowser(Clock& clock, const BrowserLaunch& launch, QObject* parent = nullptr);
    // Kills what still runs.
    ~HeadlessBrowser() override;
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Once per object; ready() or failed() follows.
    void start();
    // Orderly end: the browser is asked to close (Browser.close) and killed when its process has
    // not ended within kCloseGraceMs; ended() follows. Before the start, ended() follows at once.
    void close();
    // Ends the browser now; ended() follows.
    void kill();

    State state() const { return m_state; }
    // The user agent is being learnt: the start proper has not begun.
    bool probing() const { return m_probe != nullptr; }
    const BrowserLaunch& launch() const { return m_launch; }

    // The user agent the pages see (the one given at launch); known from the start on.
    QString userAgent() const { return m_userAgent; }
    // Browser.getVersion's answer (protocolVersion, product, revision, userAgent, jsVersion).
    QJsonObject version() const { return m_version; }
    qint64 pid() const;

    // The browser's connection and the attached page; null before ready() and after the end.
    DevToolsConnection* connection() const;
    DevToolsSession* pageSession() const;
    QString pageTargetId() const { return m_pageTargetId; }

signals:
    void ready();
    void failed(const QString& why);
    void crashed(const QString& why);
    void ended();
    // Learning the user agent is over, whatever came of it; the start goes on.
    void probeEnded();

private:
    void learnUserAgent();
    void startProcess();
    void askVersion();
    void openPage();
    void attachPage(const QString& targetId);
    void becomeReady();
    void fail(const QString& why);
    void failWhenEnded(const QString& fallback);
    void crash(const QString& why);
    void onProcessFinished(int exitCode, bool bySignal);
    void onConnectionClosed();
    void endNow();

    Clock& m_clock;
    BrowserLaunch m_launch;
    State m_state = State::Idle;
    QString m_userAgent;
    QJsonObject m_version;
    QString m_pageTargetId;
    std::unique_ptr<BrowserProcess> m_process;
    std::unique_ptr<DevToolsConnection> m_connection;
    std::unique_ptr<DevToolsSession> m_page;
    std::unique_ptr<Timer> m_closeTimer;
    std::unique_ptr<Timer> m_exitWait;
    std::unique_ptr<HeadlessBrowser> m_probe;
    std::unique_ptr<QTemporaryDir> m_probeProfile;
    std::unique_ptr<Timer> m_probeTimer;
    bool m_probing = false;
};
