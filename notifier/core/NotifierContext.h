#pragma once

#include <QString>

class Clock;
class Prompt;

// What the list windows and the settings dialog take from the notifier, instead of its main
// window: the clock, the prompt, the program folder, the check rotation and the flag that keeps the
// notifier from starting the relay while the relay is being configured. The tray's main window is
// the one implementation of the program; tests may bring their own.
class NotifierContext {
public:
    virtual ~NotifierContext() = default;

    virtual Clock& clock() = 0;
    virtual Prompt& prompt() = 0;
    // The program folder, with a trailing "/".
    virtual const QString& folder() const = 0;

    // The check rotation stands still between these two calls.
    virtual void pauseChecks() = 0;
    virtual void resumeChecks() = 0;

    // While set, the notifier starts no relay by itself, so that the relay's own buttons can end
    // it and delete its files.
    virtual void setConfiguring(bool on) = 0;
    virtual bool configuring() const = 0;
    // The user asked for the relay to start now ("Conectar o WhatsAPP"): whatever wait the
    // notifier kept before its next start of the relay no longer applies.
    virtual void relayStartAsked() {}

    QString settingsFile() const { return folder() + QStringLiteral("confNotificacao.ini"); }
};
