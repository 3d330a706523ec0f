#pragma once

#include <QDateTime>
#include <QString>

// The message files waiting in the hand-off folder for the relay: letters and documents, with the
// time the oldest of them was written. A folder that cannot be read holds none.
struct WaitingMessages {
    int count = 0;
    QDateTime oldest; // invalid when none wait

    // `handOffFolder` with its trailing "/".
    static WaitingMessages in(const QString& handOffFolder);
};
