#pragma once

#include "notifier/history/HistoryOpener.h"

#include <QString>

#include <memory>

class Clock;
class Prompt;
class TfrmHistorico;

// The one window "Histórico de envios" of the notifier, created on first use and kept; each
// opening reads the history anew for whom it is opened.
class HistoryWindows final : public HistoryOpener {
public:
    // `installation` ends with "/".
    HistoryWindows(QString installation, Clock& clock, Prompt& prompt);
    ~HistoryWindows() override;

    void openAll() override;
    void openCustomer(const HistoryCustomer& customer) override;
    void openMessage(const HistoryFocus& focus) override;

    // Null before first use.
    TfrmHistorico* window() const { return m_window.get(); }

private:
    TfrmHistorico& ensureWindow();

    QString m_installation;
    Clock& m_clock;
    Prompt& m_prompt;
    std::unique_ptr<TfrmHistorico> m_window;
};
