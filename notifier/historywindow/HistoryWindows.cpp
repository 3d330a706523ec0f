/*
 * Opens the notifier's single history window, which is created on first use and reused afterwards.
 * openAll passes a default customer, openCustomer passes the given one, and openMessage passes the
 * focus's customer together with the focus, so that message gets selected.
 */
#include "notifier/historywindow/HistoryWindows.h"

#include "notifier/historywindow/TfrmHistorico.h"

#include <utility>

HistoryWindows::HistoryWindows(QString installation, Clock& clock, Prompt& prompt)
    : m_installation(std::move(installation))
    , m_clock(clock)
    , m_prompt(prompt) {}

HistoryWindows::~HistoryWindows() = default;

TfrmHistorico& HistoryWindows::ensureWindow() {
    if (!m_window)
        m_window = std::make_unique<TfrmHistorico>(m_installation, m_clock, m_prompt);
    return *m_window;
}

void HistoryWindows::openAll() {
    ensureWindow().openFor(HistoryCustomer{});
}

void HistoryWindows::openCustomer(const HistoryCustomer& customer) {
    ensureWindow().openFor(customer);
}

void HistoryWindows::openMessage(const HistoryFocus& focus) {
    ensureWindow().openFor(focus.customer, focus);
}
