/*
 * Builds the history window and wires its parts. The loader reads the history and sends
 * HistoryUpdate batches to onUpdated, which feeds the model. The filter proxy sits between the
 * model and the grid and is driven by the four controls through applyFilters. While the window is
 * open, the refresh timer asks the loader for new lines every refreshMs. openFor starts a fresh
 * read, and a hide by the application stops reading and empties the model.
 */
#include "notifier/historywindow/TfrmHistorico.h"

#include "common/history/HistoryRecord.h"
#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "notifier/history/HistoryCsv.h"
#include "notifier/lists/CellTextDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral(u"Histórico de envios");

// Gives a control its caption, both as the buddy label and as the accessible name.
QLabel* captionFor(QWidget* control, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    control->setAccessibleName(caption);
    return label;
}

} // namespace

// Members are built in declaration order. m_model comes before m_filter, which wraps it, and
// m_installation before m_loader, which reads it; reordering the declarations would hand them
// unbuilt objects.
TfrmHistorico::TfrmHistorico(QString installation, Clock& clock, Prompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_installation(std::move(installation))
    , m_clock(clock)
    , m_prompt(prompt)
    , m_filter(m_model)
    , m_loader(m_installation)
    , m_refresh(clock, refreshMs, this) {
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(980, 520);

    m_canal = new QComboBox(this);
    m_canal->addItem(QStringLiteral("Todos"), QString());
    m_canal->addItem(QStringLiteral("WhatsApp"), QString(History::canalWhatsApp));
    m_canal->addItem(QStringLiteral("E-mail"), QString(History::canalEmail));
    m_canal->addItem(QStringLiteral("SMS"), QString(History::canalSms));
    m_periodo = new QComboBox(this);
    m_periodo->addItem(QStringLiteral("Hoje"), int(SentMessagesFilter::Periodo::Hoje));
    m_periodo->addItem(QStringLiteral("7 dias"), int(SentMessagesFilter::Periodo::SeteDias));
    m_periodo->addItem(QStringLiteral("30 dias"), int(SentMessagesFilter::Periodo::TrintaDias));
    m_periodo->addItem(QStringLiteral("Todos"), int(SentMessagesFilter::Periodo::Todos));
    m_periodo->setCurrentIndex(3);
    m_somenteProblemas = new QCheckBox(QStringLiteral("Somente problemas"), this);
    m_somenteProblemas->setAccessibleName(m_somenteProblemas->text());
    m_busca = new QLineEdit(this);
    m_busca->setPlaceholderText(QStringLiteral(u"Nome, número ou e-mail"));
    m_busca->setClearButtonEnabled(true);
    m_exportar = new QPushButton(QStringLiteral("Exportar"), this);
    m_exportar->setAccessibleName(m_exportar->text());

    auto* filters = new QHBoxLayout;
    filters->addWidget(captionFor(m_canal, QStringLiteral("Canal"), this));
    filters->addWidget(m_canal);
    filters->addWidget(captionFor(m_periodo, QStringLiteral(u"Período"), this));
    filters->addWidget(m_periodo);
    filters->addWidget(m_somenteProblemas);
    filters->addWidget(captionFor(m_busca, QStringLiteral("Buscar"), this));
    filters->addWidget(m_busca, 1);
    filters->addWidget(m_exportar);

    m_grid = new QTableView(this);
    m_grid->setAccessibleName(kTitle);
    m_grid->setModel(&m_filter);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    // A value that does not fit ends in "…" and shows whole in its tooltip, as in the lists.
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setItemDelegate(new CellTextDelegate(m_grid));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Set before sorting is enabled, because enabling it sorts by the current indicator; this
    // keeps the filter's newest-first order.
    m_grid->horizontalHeader()->setSortIndicator(SentMessagesModel::DataHora, Qt::DescendingOrder);
    m_grid->setSortingEnabled(true);
    const int widths[] = {118, 70, 180, 120, 160, 170, 130};
    for (int c = 0; c < SentMessagesModel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, widths[c]);

    m_status = new QLabel(this);
    m_unreadable = new QLabel(this);
    auto* foot = new QHBoxLayout;
    foot->addWidget(m_status);
    foot->addStretch();
    foot->addWidget(m_unreadable);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(foot);

    connect(m_canal, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_periodo, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_somenteProblemas, &QCheckBox::toggled, this, [this] { applyFilters(); });
    connect(m_busca, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(m_exportar, &QPushButton::clicked, this, [this] { exportRows(); });
    connect(&m_loader, &HistoryLoader::updated, this, &TfrmHistorico::onUpdated);
    connect(&m_refresh, &Timer::timeout, this, [this] { m_loader.refresh(); });
    // The default chooser, which setExportFileChooser can replace. An empty result cancels the
    // export.
    m_chooseFile = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral(u"Exportar histórico"),
                                            QDir::home().filePath(QStringLiteral("historico.csv")),
                                            QStringLiteral("CSV (*.csv)"));
    };
}

TfrmHistorico::~TfrmHistorico() = default;

void TfrmHistorico::openFor(const HistoryCustomer& customer, std::optional<HistoryFocus> focus) {
    m_customer = customer;
    m_focus = std::move(focus);
    setWindowTitle(customer.isEveryone() || customer.nome.isEmpty()
                       ? kTitle
                       : kTitle + QStringLiteral(" - ") + customer.nome);
    // Each opening starts from nothing. Rows and the unreadable count from an earlier opening are
    // dropped before the loader starts again for this customer.
    m_model.clear();
    m_unreadableCount = 0;
    m_loader.start(customer);
    m_refresh.start();
    applyFilters();
    showFoot();
    show();
    raise();
    activateWindow();
}

void TfrmHistorico::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A hide from the window system, such as minimizing, keeps loading and refreshing. Only a hide
    // by the application, as on close, stops them.
    if (event->spontaneous())
        return;
    // Closed, the window reads nothing and keeps nothing.
    m_refresh.stop();
    m_loader.stop();
    m_model.clear();
    m_focus.reset();
}

void TfrmHistorico::onUpdated(const HistoryUpdate& update) {
    m_model.apply(update);
    m_unreadableCount = update.unreadable;
    showFoot();
    selectFocus();
    emit historyUpdated();
}

void TfrmHistorico::applyFilters() {
    m_filter.setCanal(m_canal->currentData().toString());
    // Each filter change reads today again, so Hoje follows the date at the time of the change.
    m_filter.setPeriodo(SentMessagesFilter::Periodo(m_periodo->currentData().toInt()), m_clock.today());
    m_filter.setOnlyProblems(m_somenteProblemas->isChecked());
    m_filter.setSearch(m_busca->text());
    showFoot();
}

void TfrmHistorico::showFoot() {
    // The loading test reads the model, while the counts read the filter. With nothing read yet it
    // shows "Carregando…". Later it shows "Carregando… 12 mensagens" while 12 rows pass the
    // filters, and after the load only the shown count, in the singular for one.
    if (m_loader.loading() && m_model.rowCount() == 0)
        m_status->setText(QStringLiteral(u"Carregando…"));
    else if (m_loader.loading())
        m_status->setText(QStringLiteral(u"Carregando… %1 mensagens").arg(m_filter.rowCount()));
    else
        m_status->setText(m_filter.rowCount() == 1 ? QStringLiteral("1 mensagem")
                                                   : QStringLiteral("%1 mensagens").arg(m_filter.rowCount()));
    if (m_unreadableCount == 1)
        m_unreadable->setText(QStringLiteral(u"1 linha ilegível ignorada"));
    else
        m_unreadable->setText(QStringLiteral(u"%1 linhas ilegíveis ignoradas").arg(m_unreadableCount));
    m_unreadable->setVisible(m_unreadableCount > 0);
}

void TfrmHistorico::selectFocus() {
    if (!m_focus)
        return;
    int found = -1;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const SentMessage& m = m_model.message(row);
        // A focus with an id matches by id only. Without an id it matches by hand-off file, and
        // with neither it matches nothing.
        const bool same =
            (!m_focus->id.isEmpty() && m.id == m_focus->id) ||
            (m_focus->id.isEmpty() && !m_focus->arquivo.isEmpty() && m.arquivo == m_focus->arquivo);
        // Among several matches the latest quando wins; equal times keep the first row found.
        if (same && (found < 0 || m_model.message(found).quando < m.quando))
            found = row;
    }
    if (found < 0)
        return;
    const QModelIndex index = m_filter.mapFromSource(m_model.index(found, 0));
    // A match that the filters hide is not selected, and the focus stays for a later update.
    if (!index.isValid())
        return;
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
    // While loading goes on, the focus is kept, so a later batch with a newer match moves the
    // selection there.
    if (!m_loader.loading())
        m_focus.reset();
}

void TfrmHistorico::exportRows() {
    const QString path = m_chooseFile ? m_chooseFile(this) : QString();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // Writes the rows the filter passes. QSaveFile replaces the chosen file only on commit, so a
    // failed write leaves an existing file untouched. Any failure shows the native path and the
    // file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(historyCsv(m_filter)) < 0 || !file.commit()) {
        m_prompt.message(Prompt::Icon::Error, QStringLiteral(u"ATENÇÃO"),
                         QStringLiteral(u"Não foi possível gravar ") + QDir::toNativeSeparators(path) +
                             QStringLiteral(": ") + file.errorString());
        return;
    }
}
