#pragma once

#include "notifier/core/SendHistory.h"

#include <QString>
#include <QStringList>

#include <functional>

class Clock;
class Prompt;

// What the list windows take from the main window: its folders, its letter buffer, its clock and
// prompt, and the way to the settings dialog.
struct ListContext {
    QString folder;      // the notifier folder, with a trailing "/"
    QString pasta;       // hand-off folder (EnvioWhats/)
    QString pastaCartas; // WhatsApp letter templates (Cartas/WhatsAPP/)
    QStringList& mCarta; // scratch buffer in which each letter is built
    Clock& clock;
    Prompt& prompt;
    std::function<void()> openSettings;
    // Where the sends write what they sent: this workstation's history file in the folder.
    SendHistory history = SendHistory::ofThisWorkstation(folder, clock);

    QString settingsFile() const { return folder + QStringLiteral("confNotificacao.ini"); }
    // The relay package is installed when its runtime library lies in the folder.
    bool relayInstalled() const;
};
