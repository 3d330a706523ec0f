/*
 * Starts a browser process, drives it over the DevTools protocol until one page is attached, and
 * then watches it until it ends. The state moves from Idle to Starting to Ready, then to Closing
 * or straight to Ended; fail() ends a start, crash() ends a ready browser, and close() asks for an
 * orderly end. Startup runs as a chain of call handlers (version, targets, attach,
 * Inspector.enable), each of which returns at once if the state has left Starting, so late answers
 * after a failure or close do nothing. When no user agent is known, a second HeadlessBrowser with
 * m_probing set runs first, only to read the browser's own agent.
 */
#include "relay/devtools/HeadlessBrowser.h"

#include "common/platform/Timer.h"
#include "relay/devtools/BrowserIdentity.h"
#include "relay/devtools/BrowserProcess.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsLog.h"
#include "relay/devtools/DevToolsPipe.h"
#include "relay/devtools/DevToolsSession.h"

#include <QDir>
#include <QJsonArray>
#include <QMetaObject>
#include <QTemporaryDir>

HeadlessBrowser::HeadlessBrowser(Clock& clock, const BrowserLaunch& launch, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_launch(launch) {}

HeadlessBrowser::~HeadlessBrowser() {
    // The page session goes first, while its connection is still there to take its unsubscribes;
    // the connection is then cut off so its closed() cannot reach this object during teardown.
    m_page.reset();
    if (m_connection)
        disconnect(m_connection.get(), nullptr, this, nullptr);
    m_connection.reset();
    if (m_process) {
        disconnect(m_process.get(), nullptr, this, nullptr);
        m_process.reset(); // kills the group
    }
}

qint64 HeadlessBrowser::pid() const {
    return m_process ? m_process->pid() : 0;
}

DevToolsConnection* HeadlessBrowser::connection() const {
    // Both getters return null outside Ready, so a caller never gets a connection or page from a
    // start still in progress or one already ended.
    return m_state == State::Ready ? m_connection.get() : nullptr;
}

DevToolsSession* HeadlessBrowser::pageSession() const {
    return m_state == State::Ready ? m_page.get() : nullptr;
}

void HeadlessBrowser::start() {
    // Only a fresh object starts; after Ended a new HeadlessBrowser is needed.
    if (m_state != State::Idle)
        return;
    m_state = State::Starting;
    for (const QString& folder : {m_launch.userDataDir, m_launch.cacheDir}) {
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }
    m_launch.removeStaleProfileLock();

    m_userAgent = m_launch.userAgent;
    // The agent comes from the launch settings, else from the per-profile cache for this program,
    // else from a probe run; the probe itself has m_probing set, so it goes straight to
    // startProcess() with an empty agent.
    if (m_userAgent.isEmpty() && !m_probing) {
        if (!m_launch.userDataDir.isEmpty())
            m_userAgent =
                BrowserIdentity::cached(BrowserIdentity::cacheFile(m_launch.userDataDir), m_launch.program);
        if (m_userAgent.isEmpty()) {
            learnUserAgent();
            // startProcess() follows from the probe's end, in done below.
            return;
        }
    }
    startProcess();
}

// A short start of the same program in a throw-away profile, only to ask its version.
void HeadlessBrowser::learnUserAgent() {
    m_probeProfile = std::make_unique<QTemporaryDir>();
    // The probe copies the launch but runs headless in the temporary profile, with no cache, no
    // agent of its own and no output file.
    BrowserLaunch probe = m_launch;
    probe.userDataDir = m_probeProfile->path();
    probe.cacheDir.clear();
    probe.userAgent.clear();
    probe.headful = false;
    probe.outputFile.clear();
    m_probe = std::make_unique<HeadlessBrowser>(m_clock, probe);
    m_probe->m_probing = true;
    // Runs once the probe has read its version; the agent is cached only when there is a profile
    // to key it to, and killing the probe then leads to its ended signal and so to done.
    connect(m_probe.get(), &HeadlessBrowser::ready, this, [this] {
        const QString agent =
            BrowserIdentity::pageUserAgent(m_probe->version().value(QLatin1String("userAgent")).toString());
        if (!agent.isEmpty()) {
            if (!m_launch.userDataDir.isEmpty())
                BrowserIdentity::store(BrowserIdentity::cacheFile(m_launch.userDataDir), m_launch.program,
                                       agent);
            m_userAgent = agent;
        }
        // Nothing in its throw-away profile is worth an orderly close.
        m_probe->kill();
    });
    // done is shared by the probe's ended, failed and crashed signals; it starts the real browser
    // only while this object is still Starting, with the learned agent or none.
    auto done = [this] {
        m_probeTimer->stop();
        // Its object goes once its signal has returned.
        m_probe.release()->deleteLater();
        m_probeProfile.reset();
        if (m_state == State::Starting)
            startProcess();
        emit probeEnded();
    };
    connect(m_probe.get(), &HeadlessBrowser::ended, this, done);
    connect(m_probe.get(), &HeadlessBrowser::failed, this, [done](const QString& why) {
        qCWarning(lcDevTools) << "could not learn the browser's user agent:" << why;
        done();
    });
    connect(m_probe.get(), &HeadlessBrowser::crashed, this, done);
    m_probeTimer = std::make_unique<Timer>(m_clock, kProbeTimeoutMs);
    // On time-out the probe is killed; its end then runs done, which starts the browser without a
    // learned agent.
    connect(m_probeTimer.get(), &Timer::timeout, this, [this] {
        m_probeTimer->stop();
        qCWarning(lcDevTools) << "the browser did not tell its user agent within" << kProbeTimeoutMs
                              << "ms; starting without it";
        if (m_probe)
            m_probe->kill();
    });
    m_probeTimer->start();
    m_probe->start();
}

void HeadlessBrowser::startProcess() {
    BrowserLaunch launch = m_launch;
    launch.userAgent = m_userAgent;
    m_process = std::make_unique<BrowserProcess>();
    m_process->setOutputFile(launch.outputFile);
    if (!m_process->start(launch.program, launch.arguments())) {
        const QString why = m_process->errorString();
        // Queued so that failed() is never emitted inside start(), only on the event loop.
        QMetaObject::invokeMethod(
            this, [this, why] { fail(why); }, Qt::QueuedConnection);
        return;
    }
    connect(m_process.get(), &BrowserProcess::finished, this, &HeadlessBrowser::onProcessFinished);
    // The connection takes over the process's pipe.
    m_connection = std::make_unique<DevToolsConnection>(m_clock, m_process->takePipe());
    connect(m_connection.get(), &DevToolsConnection::closed, this, &HeadlessBrowser::onConnectionClosed);
    askVersion();
}

void HeadlessBrowser::askVersion() {
    m_connection->call(
        QStringLiteral("Browser.getVersion"), {}, {},
        [this](const DevToolsReply& reply) {
            // Each startup handler stops here once a failure, crash or close has moved the state
            // on.
            if (m_state != State::Starting)
                return;
            // A Closed answer means the pipe ended; failWhenEnded() prefers the process's exit
            // code to this message.
            if (reply.status == DevToolsReply::Status::Closed)
                return failWhenEnded(QStringLiteral(u"o navegador fechou a comunicação ao iniciar"));
            if (!reply.ok())
                return fail(QStringLiteral(u"o navegador não informou sua versão: ") + reply.errorMessage);
            m_version = reply.result;
            // Started without an agent of ours (the probe, or after a probe that failed): the pages
            // see the browser's own.
            if (m_userAgent.isEmpty())
                m_userAgent = m_version.value(QLatin1String("userAgent")).toString();
            // The probe needs only the version, so it is ready here, without a page.
            if (m_probing)
                return becomeReady();
            openPage();
        },
        kStartTimeoutMs);
}

void HeadlessBrowser::openPage() {
    // Sent without a handler; it turns on the browser's target events, which the Target
    // subscriptions made in attachPage() watch.
    m_connection->call(QStringLiteral("Target.setDiscoverTargets"), {{QStringLiteral("discover"), true}});
    // The browser opens with one blank page; take it, or open one when there is none.
    m_connection->call(
        QStringLiteral("Target.getTargets"), {}, {},
        [this](const DevToolsReply& reply) {
            if (m_state != State::Starting)
                return;
            if (!reply.ok())
                return fail(QStringLiteral("the browser did not list its pages: ") + reply.errorMessage);
            // The first target whose type is page is taken and the others are skipped; only when
            // no target is a page is a new blank one created.
            for (const QJsonValue& v : reply.result.value(QLatin1String("targetInfos")).toArray()) {
                const QJsonObject info = v.toObject();
                if (info.value(QLatin1String("type")).toString() == u"page")
                    return attachPage(info.value(QLatin1String("targetId")).toString());
            }
            m_connection->call(
                QStringLiteral("Target.createTarget"),
                {{QStringLiteral("url"), QStringLiteral("about:blank")}}, {},
                [this](const DevToolsReply& created) {
                    if (m_state != State::Starting)
                        return;
                    if (!created.ok())
                        return fail(QStringLiteral("the browser opened no page: ") + created.errorMessage);
                    attachPage(created.result.value(QLatin1String("targetId")).toString());
                },
                kStartTimeoutMs);
        },
        kStartTimeoutMs);
}

void HeadlessBrowser::attachPage(const QString& targetId) {
    // Kept for samePage below, which matches browser-wide target events to this page.
    m_pageTargetId = targetId;
    m_connection->call(
        QStringLiteral("Target.attachToTarget"),
        {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}}, {},
        [this](const DevToolsReply& reply) {
            if (m_state != State::Starting)
                return;
            // A failed answer has an empty result, so the session id is empty then too.
            const QString sessionId = reply.result.value(QLatin1String("sessionId")).toString();
            if (!reply.ok() || sessionId.isEmpty())
                return fail(QStringLiteral("the browser's page could not be attached: ") +
                            reply.errorMessage);
            // The session's handlers capture this and end with the session, which this object
            // owns.
            m_page = std::make_unique<DevToolsSession>(*m_connection, sessionId);
            m_page->on(QStringLiteral("Inspector.targetCrashed"),
                       [this](const QJsonObject&) { crash(QStringLiteral("the page crashed")); });
            m_page->on(QStringLiteral("Inspector.detached"), [this](const QJsonObject& params) {
                crash(QStringLiteral("the page was detached: ") +
                      params.value(QLatin1String("reason")).toString());
            });
            auto samePage = [this](const QJsonObject& params) {
                return params.value(QLatin1String("targetId")).toString() == m_pageTargetId;
            };
            // These browser-wide subscriptions use an empty session id; their tokens are not kept,
            // since they end with the connection, which this object owns.
            m_connection->subscribe({}, QStringLiteral("Target.targetCrashed"),
                                    [this, samePage](const QJsonObject& p) {
                                        if (samePage(p))
                                            crash(QStringLiteral("the page crashed (%1)")
                                                      .arg(p.value(QLatin1String("status")).toString()));
                                    });
            m_connection->subscribe({}, QStringLiteral("Target.targetDestroyed"),
                                    [this, samePage](const QJsonObject& p) {
                                        if (samePage(p))
                                            crash(QStringLiteral("the page was closed"));
                                    });
            // Any answer, an error or time-out included, completes the start; Inspector.enable is
            // what lets the page's Inspector events arrive.
            m_page->call(
                QStringLiteral("Inspector.enable"), {},
                [this](const DevToolsReply&) {
                    if (m_state == State::Starting)
                        becomeReady();
                },
                kStartTimeoutMs);
        },
        kStartTimeoutMs);
}

void HeadlessBrowser::becomeReady() {
    // The state is set before ready() so that its slots already get the connection and the page
    // from the getters.
    m_state = State::Ready;
    qCInfo(lcDevTools) << "browser ready:" << m_version.value(QLatin1String("product")).toString() << "pid"
                       << pid();
    emit ready();
}

void HeadlessBrowser::fail(const QString& why) {
    if (m_state != State::Starting)
        return;
    // A pending wait for the exit code is no longer needed.
    if (m_exitWait)
        m_exitWait->stop();
    qCWarning(lcDevTools) << "the browser did not start:" << why;
    m_state = State::Ended;
    // The state is Ended before the process is killed, so onProcessFinished() and the startup
    // handlers treat anything that follows as over.
    endNow();
    emit failed(why);
}

// A browser that ends at once closes its pipe before its end is seen: its exit code says more
// than the closed pipe, so the start fails with that, or with `fallback` when the process does not
// end within the limit.
void HeadlessBrowser::failWhenEnded(const QString& fallback) {
    // A second closed pipe or Closed answer during the wait starts no new wait.
    if (m_state != State::Starting || m_exitWait)
        return;
    if (!m_process || !m_process->isRunning())
        return fail(fallback);
    // If the process ends first, onProcessFinished() fails the start with its exit code and fail()
    // stops this timer; otherwise the fallback is used after kExitWaitMs.
    m_exitWait = std::make_unique<Timer>(m_clock, kExitWaitMs);
    connect(m_exitWait.get(), &Timer::timeout, this, [this, fallback] {
        m_exitWait->stop();
        fail(fallback);
    });
    m_exitWait->start();
}

void HeadlessBrowser::crash(const QString& why) {
    // A crash before Ready, such as a page event during attach, counts as a failed start.
    if (m_state == State::Starting)
        return fail(why);
    if (m_state != State::Ready)
        return;
    qCWarning(lcDevTools) << "the browser ended unexpectedly:" << why;
    m_state = State::Ended;
    endNow();
    emit crashed(why);
}

void HeadlessBrowser::close() {
    switch (m_state) {
    // Nothing was started; ended() is queued so it never arrives inside close().
    case State::Idle:
        m_state = State::Ended;
        QMetaObject::invokeMethod(this, &HeadlessBrowser::ended, Qt::QueuedConnection);
        return;
    case State::Starting:
    case State::Ready:
        break;
    case State::Closing:
    case State::Ended:
        return;
    }
    m_state = State::Closing;
    // A probe still running is destroyed here, with its signals cut first so done never runs.
    if (m_probe) {
        disconnect(m_probe.get(), nullptr, this, nullptr);
        m_probe.reset();
        m_probeTimer->stop();
    }
    if (!m_process || !m_process->isRunning()) {
        m_state = State::Ended;
        QMetaObject::invokeMethod(this, &HeadlessBrowser::ended, Qt::QueuedConnection);
        return;
    }
    // Browser.close asks for an orderly end; its answer is not awaited, but the process's finished
    // signal is.
    if (m_connection && m_connection->isOpen())
        m_connection->call(QStringLiteral("Browser.close"), {}, {}, {}, kCloseGraceMs);
    // After kCloseGraceMs the process is killed; ended() still comes from onProcessFinished().
    m_closeTimer = std::make_unique<Timer>(m_clock, kCloseGraceMs);
    connect(m_closeTimer.get(), &Timer::timeout, this, [this] {
        m_closeTimer->stop();
        qCWarning(lcDevTools) << "the browser did not end within" << kCloseGraceMs << "ms; killing it";
        if (m_process)
            m_process->kill();
    });
    m_closeTimer->start();
}

void HeadlessBrowser::kill() {
    if (m_state == State::Ended)
        return;
    // close() runs first so the state is Closing and the process's end becomes ended() rather than
    // a crash.
    if (m_state != State::Closing)
        close();
    if (m_process && m_process->isRunning())
        m_process->kill();
}

void HeadlessBrowser::onProcessFinished(int exitCode, bool bySignal) {
    // Also what a user reads when the browser does not start.
    const QString how =
        bySignal ? QStringLiteral("o programa do navegador foi encerrado pelo sinal %1").arg(exitCode)
                 : QStringLiteral(u"o programa do navegador terminou com o código %1").arg(exitCode);
    switch (m_state) {
    case State::Starting:
        fail(how);
        return;
    case State::Ready:
        crash(how);
        return;
    // The expected end after close() or kill().
    case State::Closing:
        m_state = State::Ended;
        if (m_closeTimer)
            m_closeTimer->stop();
        qCInfo(lcDevTools) << "browser closed;" << how;
        emit ended();
        return;
    case State::Idle:
    case State::Ended:
        return;
    }
}

void HeadlessBrowser::onConnectionClosed() {
    // During an orderly close the pipe goes before the process: wait for the process.
    if (m_state == State::Starting)
        failWhenEnded(QStringLiteral(u"o navegador fechou a comunicação ao iniciar"));
    else if (m_state == State::Ready)
        crash(QStringLiteral("the browser closed its pipe"));
}

// Unlike close(), this emits no signal; callers emit failed() or crashed() themselves.
void HeadlessBrowser::endNow() {
    if (m_closeTimer)
        m_closeTimer->stop();
    if (m_probe) {
        disconnect(m_probe.get(), nullptr, this, nullptr);
        m_probe.reset();
        m_probeTimer->stop();
    }
    if (m_process && m_process->isRunning())
        m_process->kill();
}
