/*
 * Builds the birthdays window: a panel of e-mail, SMS, WhatsApp and history buttons over a grid in
 * a group box, wired through LetterListWindow to a BirthdayList. The e-mail and SMS buttons first
 * ask the list whether to go on. When it agrees, they open a composer window that is created on
 * first click and kept. Each composer gets a ComposerContext whose recipient callback reads the
 * list's ticked records when called. m_channels, built from the list's prompt, clock and folder,
 * is handed to the channel objects the composers send through.
 */
#include "notifier/lists/TfrmNiverCliente.h"

#include "notifier/channels/StoredPassword.h"
#include "notifier/composers/RealChannels.h"
#include "notifier/composers/TfrmEmail.h"
#include "notifier/composers/TfrmSMS.h"

#include "common/platform/Clock.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfrmNiverCliente::TfrmNiverCliente(ListContext context, QWidget* parent)
    : LetterListWindow(std::move(context), parent)
    , m_channels{list().context().prompt, list().context().clock, list().context().folder} {
    ListGrid::setUpWindow(*this, QStringLiteral("Aniversariantes"), 675, 398);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(82);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->setSpacing(0);
    const QString hintSms = QStringLiteral("Enviar SMS aos contatos selecionados");
    m_btnEmail = ListGrid::sendButton(panel, QStringLiteral("Enviar Email"),
                                      QStringLiteral("Enviar Email aos contatos selecionados"),
                                      ListGrid::Picture::Email, 100, 80);
    m_btnSMS =
        ListGrid::sendButton(panel, QStringLiteral("Enviar SMS"), hintSms, ListGrid::Picture::Sms, 100, 80);
    auto* whatsApp = ListGrid::sendButton(panel, QStringLiteral("Enviar WhatsApp"), hintSms,
                                          ListGrid::Picture::WhatsApp, 100, 80);
    buttons->addWidget(m_btnEmail);
    buttons->addWidget(m_btnSMS);
    buttons->addWidget(whatsApp);
    auto* historico = historyButton(panel, 80);
    buttons->addWidget(historico);
    buttons->addStretch();

    m_group = new QGroupBox(QStringLiteral("Aniversariantes  "), this);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    auto* grid = new QTableView(m_group);
    groupLayout->addWidget(grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_group);

    wire(grid, whatsApp, BirthdayModel::Selecao, BirthdayModel::Nome);
    wireHistory(historico);
    addSendButton(m_btnEmail);
    addSendButton(m_btnSMS);
    connect(m_btnEmail, &QToolButton::clicked, this, &TfrmNiverCliente::enviarEmail);
    connect(m_btnSMS, &QToolButton::clicked, this, &TfrmNiverCliente::enviarSMS);
}

TfrmNiverCliente::~TfrmNiverCliente() = default;

// The recipients lambda calls selecionados() each time it runs, so a kept composer sees the
// current ticks, not those at its creation. *m_dialogs is dereferenced now, so setComposerDialogs
// only affects composers created afterwards.
ComposerContext TfrmNiverCliente::composerContext(std::function<int()> quantidade) {
    const ListContext& ctx = list().context();
    return ComposerContext{ctx.folder,
                           ctx.prompt,
                           *m_dialogs,
                           &leSenha,
                           [this] {
                               QList<Destinatario> out;
                               for (const BirthdayRecord& r : list().selecionados())
                                   out << Destinatario{r.nome, r.data, r.email, r.celular};
                               return out;
                           },
                           std::move(quantidade),
                           ctx.history};
}

void TfrmNiverCliente::enviarEmail() {
    bool abrir = false;
    // abrir stays false unless the list's enviarEmail returns true, and then no composer is
    // created or shown.
    runSend([&] { abrir = list().enviarEmail(); });
    if (!abrir)
        return;
    if (!m_email) {
        // The channel is made before the composer that receives a reference to it. m_canalEmail is
        // declared before m_email, so the composer is destroyed first and never outlives its
        // channel.
        m_canalEmail = std::make_unique<SmtpCanalEmail>(m_channels);
        m_email = std::make_unique<TfrmEmail>(composerContext([this] { return list().iQTDEmail; }),
                                              *m_canalEmail, this);
        m_email->setWindowModality(Qt::ApplicationModal);
    }
    // On later clicks the same kept window is shown, raised and activated again.
    m_email->show();
    m_email->raise();
    m_email->activateWindow();
}

void TfrmNiverCliente::enviarSMS() {
    bool abrir = false;
    runSend([&] { abrir = list().enviarSMS(); });
    if (!abrir)
        return;
    if (!m_sms) {
        m_canalSms = std::make_unique<ZenviaCanalSms>(m_channels);
        // The lambda holds the Clock by reference, so the composer asks for today's date each time
        // instead of fixing it at creation.
        Clock& clock = list().context().clock;
        m_sms = std::make_unique<TfrmSMS>(
            composerContext([this] { return list().iQTDFone; }), *m_canalSms,
            [&clock] { return clock.today(); }, this);
        m_sms->setWindowModality(Qt::ApplicationModal);
    }
    // The sender name is set on every opening, so a change in the list's wFantasia also reaches a
    // composer made earlier.
    m_sms->setRemetente(list().wFantasia);
    m_sms->show();
    m_sms->raise();
    m_sms->activateWindow();
}
