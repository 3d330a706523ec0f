#pragma once

#include <QString>

// This installation's copy of the relay: "Parlomat" + the first folder below the root of
// `notifierFolder` + ".exe" (ParlomatQORVA.exe for /QORVA/Sistemas/Notificacao/), so that the
// installations on one machine never end each other's relay.
QString relayCopyName(const QString& notifierFolder);
