#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The application around the engine, as far as starting and ending sessions needs it. The program
// uses QtEngineApplication; tests put a fake in its place to see the order of a shutdown.
class EngineApplication {
public:
    virtual ~EngineApplication() = default;

    virtual bool isTerminating() const = 0;
    // The title of message boxes.
    virtual QString title() const = 0;
    virtual void hideMainForm() = 0;
    // Asks the application to end as soon as it can (a failed shutdown).
    virtual void requestTerminate() = 0;
    // Frees the browser runtime once the console is gone.
    virtual void releaseRuntime() = 0;
    // Runs the termination procedures and, when they agree, quits the event loop.
    virtual void terminate() = 0;
};

// The running Qt application: the main form is the widget given (may be none), the runtime is
// released through the callback given.
class QtEngineApplication final : public EngineApplication {
public:
    explicit QtEngineApplication(QWidget* mainForm = nullptr);

    void setMainForm(QWidget* form);
    // Called by releaseRuntime(); the program frees its browser runtime object there.
    void setReleaseRuntime(std::function<void()> release);

    bool isTerminating() const override;
    QString title() const override;
    void hideMainForm() override;
    void requestTerminate() override;
    void releaseRuntime() override;
    void terminate() override;

private:
    QPointer<QWidget> m_mainForm;
    std::function<void()> m_releaseRuntime;
    bool m_terminating = false;
};
