/*
 * Creates and keeps the list windows that the main window opens, and builds the ListContext that
 * each birthday or receivables list is given. Requests for history and settings go to openers set
 * from outside and are only logged when none is set. Birthday, receivables and payables windows
 * are made once and reused. Each rentals window deletes itself on close, and the QPointer list
 * tracks which are still alive.
 */
#include "notifier/lists/CustomerListWindows.h"

#include "notifier/lists/ListContext.h"
#include "notifier/lists/ListsLog.h"
#include "notifier/lists/TformLocacoes.h"
#include "notifier/lists/TfrmContasPagar.h"
#include "notifier/lists/TfrmContasReceber.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include "notifier/core/NotifierContext.h"

#include "common/text/HandOffFiles.h"

CustomerListWindows::CustomerListWindows(NotifierContext& context)
    : m_context(context) {}

CustomerListWindows::~CustomerListWindows() {
    // Closed rentals windows have already deleted themselves and their QPointer entries are null;
    // deleting null does nothing, so only windows still open are destroyed here.
    for (const QPointer<TformLocacoes>& window : std::as_const(m_locacoes))
        delete window.data();
}

ListContext CustomerListWindows::context() {
    // The hand-off and letters folders are appended to the program folder, and the last member
    // sends the lists' "configure WhatsApp" question to listSettings.
    const QString& folder = m_context.folder();
    return ListContext{folder,
                       folder + HandOff::handOffFolder(),
                       folder + HandOff::lettersFolder(),
                       m_carta,
                       m_context.clock(),
                       m_context.prompt(),
                       [this] { listSettings(); }};
}

void CustomerListWindows::open(FormTarget form) {
    switch (form) {
    case FormTarget::NiverCliente:
        // Created on the first open only; later opens reuse the same window, and openList reads
        // its file again.
        if (!m_niverCliente) {
            m_niverCliente = std::make_unique<TfrmNiverCliente>(context());
            // The window gets a forwarding lambda rather than m_historyOpener itself, so an opener
            // set after the window was made is still used.
            m_niverCliente->setHistoryOpener(historyOpener());
        }
        m_niverCliente->openList();
        break;
    case FormTarget::ContasReceber:
        if (!m_contasReceber) {
            m_contasReceber = std::make_unique<TfrmContasReceber>(context());
            m_contasReceber->setHistoryOpener(historyOpener());
        }
        m_contasReceber->openList();
        break;
    case FormTarget::ContasPagar:
        if (!m_contasPagar) {
            m_contasPagar =
                std::make_unique<TfrmContasPagar>(m_context.folder(), m_context.clock(), m_context.prompt());
            // Set once, at creation; show() returns at once even though the window is modal.
            m_contasPagar->setWindowModality(Qt::ApplicationModal);
        }
        // Shown anew it reads its file; already open, it only comes to the front.
        m_contasPagar->show();
        m_contasPagar->raise();
        m_contasPagar->activateWindow();
        break;
    case FormTarget::Locacoes:
        openRentals();
        break;
    case FormTarget::Enviados:
    // These targets open no window here.
    case FormTarget::NaoEnviados:
    case FormTarget::Historico:
        break;
    }
}

std::function<void(const HistoryCustomer&)> CustomerListWindows::historyOpener() {
    return [this](const HistoryCustomer& customer) {
        if (m_historyOpener)
            m_historyOpener(customer);
        else
            qCInfo(lcLists) << "no history window to open";
    };
}

void CustomerListWindows::openRentals() {
    // Drops the null entries left by closed windows, so the list holds only live windows plus the
    // one made next.
    m_locacoes.removeAll(nullptr);
    auto* window = new TformLocacoes(m_context.folder(), m_context.prompt());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    m_locacoes << window;
    window->show();
    window->raise();
    window->activateWindow();
}

TformLocacoes* CustomerListWindows::locacoes() const {
    // Walks from the newest entry backwards, so the most recently opened window that is still
    // alive is returned.
    for (qsizetype i = m_locacoes.size() - 1; i >= 0; --i) {
        if (m_locacoes[i])
            return m_locacoes[i].data();
    }
    return nullptr;
}

bool CustomerListWindows::blocksChecks() const {
    // Only a visible window blocks the checks; a birthday or receivables window that was made but
    // is now hidden does not.
    if ((m_niverCliente && m_niverCliente->isVisible()) || (m_contasReceber && m_contasReceber->isVisible()))
        return true;
    for (const QPointer<TformLocacoes>& window : m_locacoes) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

void CustomerListWindows::listSettings() {
    // The lists' own dialog is preferred; without one this falls back to openSettings, which only
    // logs when no opener is set either.
    if (m_listSettingsOpener)
        m_listSettingsOpener();
    else
        openSettings();
}

void CustomerListWindows::openSettings() {
    if (m_settingsOpener)
        m_settingsOpener();
    else
        qCInfo(lcLists) << "no settings dialog to open";
}
