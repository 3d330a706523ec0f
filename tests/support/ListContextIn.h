#pragma once

#include "common/text/HandOffFiles.h"
#include "notifier/lists/ListContext.h"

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
