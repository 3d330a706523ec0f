#pragma once

#include "common/text/HandOffFiles.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/lists/ListContext.h"

#include <QDir>

// The context the main window gives its list windows, for an installation folder of a test
// (anything with folder() and path(relative)).
template <typename Install>
ListContext listContextIn(const Install& install, QStringList& carta, Clock& clock, Prompt& prompt) {
    return ListContext{install.folder(),
                       install.path(HandOff::handOffFolder()),
                       install.path(HandOff::lettersFolder()),
                       carta,
                       clock,
                       prompt,
                       {}};
}

// Lays out an installation whose lists hand letters to the relay: the relay package's marker, the
// hand-off folder and the default letters. Empty text when done; otherwise what went wrong.
template <typename Install> QString layOutLetterInstallation(Install& install) {
    install.writeFile(QStringLiteral("libcef.dll"), "");
    QDir().mkpath(install.path(HandOff::handOffFolder()));
    QDir().mkpath(install.path(HandOff::lettersFolder()));
    return writeMissingDefaultLetters(install.path(HandOff::lettersFolder()));
}
