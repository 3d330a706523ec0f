#pragma once

#include <QObject>

// Whether the WhatsApp Web session can do work: one value with one owner (the engine, which
// outlives its consoles) and a change signal. The engine sets it from what its console announces,
// the console says when it brings a crashed browser back, and the engine, the console and the
// relay application read it instead of keeping flags of their own.
class SessionState : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Gone,       // no browser, or it is ending: nothing reaches a page
        Connecting, // a browser starts, or its page waits for the login and the script
        Up,         // the page has logged in and has the script: commands work
        Recovering, // the browser or its page crashed; a new one comes back with the kept login
    };
    Q_ENUM(Phase)

    using QObject::QObject;

    Phase phase() const { return m_phase; }
    bool isUp() const { return m_phase == Phase::Up; }
    bool isRecovering() const { return m_phase == Phase::Recovering; }

    // Emits changed() when `phase` differs from the current one.
    void set(Phase phase);

signals:
    void changed(SessionState::Phase phase);

private:
    Phase m_phase = Phase::Gone;
};
