#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

// Plays the notification chime. The sound is copied out of the program's resources to the
// user's own temporary folder and played from there, asynchronously; one player is kept and reused.
class NotificationSound {
public:
    NotificationSound();
    ~NotificationSound();
    NotificationSound(const NotificationSound&) = delete;
    NotificationSound& operator=(const NotificationSound&) = delete;

    // Returns at once. A missing resource, an unwritable temporary folder or a machine without
    // sound only mean silence.
    void ExecutarAudio(const QString& resourceID);

private:
    // Created on first use: opening the audio output can take a moment, and many runs never play.
    std::unique_ptr<QSoundEffect> m_effect;
};
