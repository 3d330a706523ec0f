#pragma once

#include "common/platform/Prompt.h"
#include "notifier/core/ErrorReport.h"
#include "notifier/lists/ListContext.h"
#include "notifier/lists/ListGrid.h"
#include "notifier/lists/ListHistory.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>

#include <functional>

// What the birthday and receivables windows share: a grid of customers ticked for a letter, read
// again whenever the window is opened or shown, and a WhatsApp button that sends the letters.
// Created once and kept; closing only hides the window.
template <typename List> class LetterListWindow : public QDialog {
public:
    List& list() { return m_list; }

    // Opening from the menu or a pop-up: the file is read again and the window shown, not modal.
    void openList() {
        // Showing reads the file; an already visible window reads it here.
        if (isVisible())
            reload();
        else
            show();
        raise();
        activateWindow();
    }

    QTableView* grid() const { return m_grid; }
    QToolButton* btnWhatsApp() const { return m_btnWhatsApp; }
    QAction* marcarTodos() const { return m_menu.marcarTodos; }
    QAction* desmarcarTodos() const { return m_menu.desmarcarTodos; }
    QToolButton* btnHistorico() const { return m_btnHistorico; }
    QAction* historico() const { return m_historico; }

    // How "Histórico de envios" opens a customer's history; nothing happens without one.
    void setHistoryOpener(std::function<void(const HistoryCustomer&)> opener) {
        m_openHistory = std::move(opener);
    }
    // The history of the customer of `row`; with no row, the user is asked to pick one.
    void openHistory(int row) {
        if (row < 0 || row >= m_list.model().rowCount()) {
            m_list.context().prompt.message(
                Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"),
                QStringLiteral(u"Selecione o cliente para ver o histórico de envios!"));
            return;
        }
        if (m_openHistory)
            m_openHistory(historyCustomer(m_list.model().record(row)));
    }

protected:
    LetterListWindow(ListContext context, QWidget* parent)
        : QDialog(parent)
        , m_list(std::move(context)) {}

    // Puts `grid` over the list and wires row clicks, the tick menu and `whatsApp`; after a load
    // the grid's current cell is in `currentColumn`.
    void wire(QTableView* grid, QToolButton* whatsApp, int checkColumn, int currentColumn) {
        m_grid = grid;
        m_btnWhatsApp = whatsApp;
        m_currentColumn = currentColumn;
        m_menu = ListGrid::setUp(*m_grid, m_list.model(), checkColumn);
        connect(m_grid, &QTableView::clicked, this,
                [this](const QModelIndex& index) { m_list.click(index.row()); });
        connect(m_menu.marcarTodos, &QAction::triggered, this, [this] { m_list.marcarTodos(); });
        connect(m_menu.desmarcarTodos, &QAction::triggered, this, [this] { m_list.desmarcarTodos(); });
        connect(m_btnWhatsApp, &QToolButton::clicked, this,
                [this] { runSend([this] { m_list.enviarWhatsApp(); }); });
        m_sendButtons << m_btnWhatsApp;
    }

    // "Histórico de envios": `button` opens the current row's customer, the grid's pop-up menu the
    // customer of the row under the pointer.
    void wireHistory(QToolButton* button) {
        m_btnHistorico = button;
        m_historico = new QAction(QStringLiteral(u"Histórico de envios"), m_grid);
        m_grid->addAction(m_historico);
        m_grid->viewport()->installEventFilter(this);
        connect(m_btnHistorico, &QToolButton::clicked, this,
                [this] { openHistory(m_grid->currentIndex().row()); });
        connect(m_historico, &QAction::triggered, this, [this] { openHistory(m_menuRow); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The menu's entries act on the row it was opened on.
        if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::ContextMenu)
            m_menuRow = m_grid->indexAt(static_cast<QContextMenuEvent*>(event)->pos()).row();
        return QDialog::eventFilter(watched, event);
    }

    // Another send button of the window, disabled with the others while any send runs.
    void addSendButton(QToolButton* button) { m_sendButtons << button; }

    // Runs one of the window's sends. Events run inside a send (its waits, its messages), so the
    // other send buttons and the tick menu are disabled until it ends: none of them may change the
    // ticks under it.
    void runSend(const std::function<void()>& send) {
        setSendsEnabled(false);
        QPointer<QDialog> self(this);
        runReportingErrors(m_list.context().prompt, send);
        if (self)
            setSendsEnabled(true);
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A window restored from the taskbar is not shown anew.
        if (!event->spontaneous())
            reload();
    }

private:
    void reload() {
        runReportingErrors(m_list.context().prompt,
                           [this] { ListGrid::makeCurrent(*m_grid, m_list.load(), m_currentColumn); });
    }

    void setSendsEnabled(bool enabled) {
        for (QToolButton* button : std::as_const(m_sendButtons))
            button->setEnabled(enabled);
        m_menu.marcarTodos->setEnabled(enabled);
        m_menu.desmarcarTodos->setEnabled(enabled);
    }

    List m_list;
    QTableView* m_grid = nullptr;
    QToolButton* m_btnWhatsApp = nullptr;
    int m_currentColumn = 0;
    ListGrid::Menu m_menu;
    QList<QToolButton*> m_sendButtons;
    QToolButton* m_btnHistorico = nullptr;
    QAction* m_historico = nullptr;
    int m_menuRow = -1;
    std::function<void(const HistoryCustomer&)> m_openHistory;
};
