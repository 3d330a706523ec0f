#pragma once

#include <QString>

// The windows that the main window opens from its menu and pop-ups: the four lists and the
// settings dialog. They live in other modules; the program hands the main window an
// implementation. Forms are named as pop-ups name their targets: "frmNiverCliente",
// "frmContasReceber", "frmContasPagar", "formLocacoes".
class ListWindows {
public:
    virtual ~ListWindows() = default;

    // Opens the window of `form`: created when needed, loaded and shown as that window is shown.
    virtual void open(const QString& form) = 0;

    // True while the birthday, receivables or rentals window is visible: the checks then pause.
    virtual bool blocksChecks() const = 0;

    virtual void openSettings() = 0;
};
