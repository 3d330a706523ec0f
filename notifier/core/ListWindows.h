#pragma once

#include "notifier/core/FormTarget.h"

// The windows that the main window opens from its menu and pop-ups: the four lists and the
// settings dialog. They live in other modules; the program hands the main window an
// implementation.
class ListWindows {
public:
    virtual ~ListWindows() = default;

    // Opens the list window of `form`: created when needed, loaded and shown as that window is
    // shown. The result folders are no windows: nothing happens for them.
    virtual void open(FormTarget form) = 0;

    // True while the birthday, receivables or rentals window is visible: the checks then pause.
    virtual bool blocksChecks() const = 0;

    virtual void openSettings() = 0;
};
