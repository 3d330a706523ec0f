/*
 * Implements EngineApplication over the Qt application object. Terminating sets a flag and quits
 * the event loop, releasing the runtime calls the callback given to setReleaseRuntime, and the
 * shutdown wait is a ShutdownWaitWindow that is shown at once and owned by the caller.
 */
#include "relay/browser/QtEngineApplication.h"

#include "relay/browser/ShutdownWaitWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

QtEngineApplication::QtEngineApplication(QWidget* mainForm)
    : m_mainForm(mainForm) {}

void QtEngineApplication::setMainForm(QWidget* form) {
    m_mainForm = form;
}

void QtEngineApplication::setReleaseRuntime(std::function<void()> release) {
    m_releaseRuntime = std::move(release);
}

bool QtEngineApplication::isTerminating() const {
    // This is also true once Qt is closing down or no application object exists, even if the flag
    // was never set.
    return m_terminating || QCoreApplication::closingDown() || !QCoreApplication::instance();
}

QString QtEngineApplication::title() const {
    const QString name = QGuiApplication::applicationDisplayName();
    // Falls back to applicationName when no display name was set.
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void QtEngineApplication::hideMainForm() {
    // m_mainForm is a QPointer, so a form that has been destroyed reads as null and is skipped.
    if (m_mainForm)
        m_mainForm->hide();
}

void QtEngineApplication::requestTerminate() {
    m_terminating = true;
    // quit only ends the event loop later; the flag makes isTerminating true at once.
    QCoreApplication::quit();
}

void QtEngineApplication::releaseRuntime() {
    if (m_releaseRuntime)
        m_releaseRuntime();
}

void QtEngineApplication::terminate() {
    m_terminating = true;
    QCoreApplication::quit();
}

std::unique_ptr<EngineApplication::WaitWindow>
QtEngineApplication::showShutdownWait(const EngineMessages& messages, std::function<bool()> mayClose) {
    auto window = std::make_unique<ShutdownWaitWindow>(messages, std::move(mayClose));
    window->show();
    return window;
}
