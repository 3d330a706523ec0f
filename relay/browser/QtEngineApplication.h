#pragma once

#include "relay/engine/EngineApplication.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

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
    std::unique_ptr<WaitWindow> showShutdownWait(const EngineMessages& messages,
                                                 std::function<bool()> mayClose) override;

private:
    QPointer<QWidget> m_mainForm;
    std::function<void()> m_releaseRuntime;
    bool m_terminating = false;
};
