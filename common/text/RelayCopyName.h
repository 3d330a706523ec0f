#pragma once

#include <QString>

// The relay's name: the title of its windows and message boxes and the stem of its file names.
QString relayName();        // "Parlomat"
QString relayProgramFile(); // "Parlomat.exe", the file that each installation copies

// This installation's copy of the relay: "Parlomat" + the first folder below the root of
// `notifierFolder` + ".exe" (ParlomatQORVA.exe for /QORVA/Sistemas/Notificacao/), so that the
// installations on one machine never end each other's relay.
QString relayCopyName(const QString& notifierFolder);
