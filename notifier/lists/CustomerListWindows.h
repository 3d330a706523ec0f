#pragma once

#include "notifier/core/ListWindows.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class NotifierContext;
class TfrmNiverCliente;
class TfrmContasReceber;
class TfrmContasPagar;
class TformLocacoes;
struct HistoryCustomer;
struct ListContext;

// The list windows that the main window opens from its menu and pop-ups. Birthdays, receivables
// and payables are created on first use and kept; a rentals window is made for each opening and
// destroyed when it closes. Payables and rentals are modal: they block the other windows while
// open, but the call that opens them returns at once (the event loop that would run inside a
// blocking call runs on anyway), so tests drive them as they drive the others.
class CustomerListWindows final : public ListWindows {
public:
    explicit CustomerListWindows(NotifierContext& context);
    ~CustomerListWindows() override;

    void open(FormTarget form) override;
    bool blocksChecks() const override;
    void openSettings() override;

    // The settings dialog lives in its own module; the program hands over how to open it.
    void setSettingsOpener(std::function<void()> opener) { m_settingsOpener = std::move(opener); }
    // The lists open a dialog of their own; without one they open the tray's.
    void setListSettingsOpener(std::function<void()> opener) { m_listSettingsOpener = std::move(opener); }
    // The send history lives in its own module; the birthday and receivables lists open it through
    // this, for the customer of a row.
    void setHistoryOpener(std::function<void(const HistoryCustomer&)> opener) {
        m_historyOpener = std::move(opener);
    }

    // The windows as they are now; null before first use (rentals: while none is open).
    TfrmNiverCliente* niverCliente() const { return m_niverCliente.get(); }
    TfrmContasReceber* contasReceber() const { return m_contasReceber.get(); }
    TfrmContasPagar* contasPagar() const { return m_contasPagar.get(); }
    TformLocacoes* locacoes() const;

private:
    ListContext context();
    std::function<void(const HistoryCustomer&)> historyOpener();
    void openRentals();
    // Opens the dialog that the lists' "WhatsApp não está configurado" question asks for.
    void listSettings();

    NotifierContext& m_context;
    // The scratch buffer in which each WhatsApp letter is built.
    QStringList m_carta;
    std::function<void()> m_settingsOpener;
    std::function<void()> m_listSettingsOpener;
    std::function<void(const HistoryCustomer&)> m_historyOpener;
    std::unique_ptr<TfrmNiverCliente> m_niverCliente;
    std::unique_ptr<TfrmContasReceber> m_contasReceber;
    std::unique_ptr<TfrmContasPagar> m_contasPagar;
    // Each deletes itself when closed; the pointers clear themselves.
    QList<QPointer<TformLocacoes>> m_locacoes;
};
