#pragma once

#include <QString>
#include <QStringList>

// Starts a program on its own, as the desktop shell would: detached, in a session of its own, with
// no shell in between, so that nothing in the arguments is interpreted. False when it cannot start.
bool startDetachedProgram(const QString& program, const QStringList& arguments = {});
