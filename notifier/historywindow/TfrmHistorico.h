#pragma once

#include "common/platform/Timer.h"
#include "notifier/history/HistoryLoader.h"
#include "notifier/history/HistoryOpener.h"
#include "notifier/history/SentMessagesFilter.h"
#include "notifier/history/SentMessagesModel.h"

#include <QDialog>

#include <functional>
#include <optional>

class Clock;
class Prompt;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The window "Histórico de envios": one row per message with its latest state, newest first, for
// every customer or for one. The history is read on a worker while the window shows "Carregando…";
// while the window is open what the writers append shows within a few seconds; closed, it reads
// nothing and keeps nothing.
class TfrmHistorico : public QDialog {
    Q_OBJECT
public:
    static constexpr int refreshMs = 2500;

    // `installation` ends with "/".
    TfrmHistorico(QString installation, Clock& clock, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmHistorico() override;

    // Shows the window on `customer`'s history (everyone's when it names no number and no e-mail
    // address), and, when given, selects that message once it has been read.
    void openFor(const HistoryCustomer& customer, std::optional<HistoryFocus> focus = std::nullopt);

    // Writes the rows shown to the file the user chooses.
    void exportRows();
    // Where "Exportar" writes; empty when the user cancels. The system's dialog by default.
    void setExportFileChooser(std::function<QString(QWidget*)> chooser) { m_chooseFile = std::move(chooser); }

    bool loading() const { return m_loader.loading(); }
    const HistoryCustomer& customer() const { return m_customer; }
    SentMessagesModel& model() { return m_model; }
    SentMessagesFilter& rows() { return m_filter; }
    Timer& refreshTimer() { return m_refresh; }
    QComboBox* canal() const { return m_canal; }
    QComboBox* periodo() const { return m_periodo; }
    QCheckBox* somenteProblemas() const { return m_somenteProblemas; }
    QLineEdit* busca() const { return m_busca; }
    QPushButton* exportar() const { return m_exportar; }
    QTableView* grid() const { return m_grid; }
    QLabel* situacaoLeitura() const { return m_status; }
    QLabel* ilegiveis() const { return m_unreadable; }

signals:
    // Every line has been read once, or a refresh brought something.
    void historyUpdated();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void onUpdated(const HistoryUpdate& update);
    void applyFilters();
    void showFoot();
    void selectFocus();

    QString m_installation;
    Clock& m_clock;
    Prompt& m_prompt;
    HistoryCustomer m_customer;
    std::optional<HistoryFocus> m_focus;
    SentMessagesModel m_model;
    SentMessagesFilter m_filter;
    HistoryLoader m_loader;
    Timer m_refresh;
    int m_unreadableCount = 0;
    std::function<QString(QWidget*)> m_chooseFile;
    QComboBox* m_canal = nullptr;
    QComboBox* m_periodo = nullptr;
    QCheckBox* m_somenteProblemas = nullptr;
    QLineEdit* m_busca = nullptr;
    QPushButton* m_exportar = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_unreadable = nullptr;
};
