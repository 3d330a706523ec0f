#include "notifier/composers/TfrmSMS.h"

#include "notifier/composers/ComposerDialogs.h"
#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterFile.h"
#include "notifier/composers/LetterModels.h"
#include "notifier/composers/ProgressPanel.h"

#include "common/platform/Prompt.h"
#include "notifier/core/ErrorReport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

TfrmSMS::TfrmSMS(ComposerContext context, CanalSms& canal, const std::function<QDate()>& hoje,
                 QWidget* parent)
    : QDialog(parent)
    , m_ctx(std::move(context))
    , m_envio(canal, m_ctx.prompt, m_ctx.history)
    , m_hoje(hoje) {
    setWindowTitle(QStringLiteral("Envio de SMS"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(520, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;
    auto* remetenteLabel = new QLabel(QStringLiteral("Remetente"), this);
    m_remetente = new QLineEdit(this);
    remetenteLabel->setBuddy(m_remetente);
    m_remetente->setAccessibleName(remetenteLabel->text());
    m_btnEnviar = new QPushButton(QStringLiteral("Enviar SMS"), this);
    m_btnEnviar->setAccessibleName(m_btnEnviar->text());
    m_btnEnviar->setAutoDefault(false);
    top->addWidget(remetenteLabel);
    top->addWidget(m_remetente, 1);
    top->addWidget(m_btnEnviar);
    layout->addLayout(top);

    auto* tools = new QToolBar(this);
    const std::pair<QString, void (TfrmSMS::*)()> commands[] = {
        {QStringLiteral("Novo"), &TfrmSMS::Novo},
        {QStringLiteral("Abrir"), &TfrmSMS::Abrir},
        {QStringLiteral("Salvar"), &TfrmSMS::Salvar},
        {QStringLiteral("Salvar como"), &TfrmSMS::SalvarComo}};
    for (const auto& [caption, run] : commands) {
        auto* action = tools->addAction(caption);
        action->setToolTip(caption);
        tools->widgetForAction(action)->setAccessibleName(caption);
        connect(action, &QAction::triggered, this, run);
        m_actions << action;
    }
    layout->addWidget(tools);

    auto* choices = new QHBoxLayout;
    auto combo = [&](const QString& caption) {
        auto* label = new QLabel(caption, this);
        auto* box = new QComboBox(this);
        label->setBuddy(box);
        box->setAccessibleName(caption);
        box->setMinimumContentsLength(14);
        choices->addWidget(label);
        choices->addWidget(box);
        return box;
    };
    m_variaveis = combo(QStringLiteral(u"Variáveis"));
    for (const Variavel& v : Placeholders::variaveisSms())
        m_variaveis->addItem(v.entrada, v.texto);
    m_modelos = combo(QStringLiteral("Modelos"));
    choices->addStretch();
    layout->addLayout(choices);

    m_mensagem = new QPlainTextEdit(this);
    m_mensagem->setAccessibleName(QStringLiteral("Mensagem"));
    layout->addWidget(m_mensagem, 1);
    m_resposta = new QPlainTextEdit(this);
    m_resposta->setAccessibleName(QStringLiteral("Resposta"));
    m_resposta->hide();

    m_panel = new ProgressPanel(false, this);
    m_envio.mostraPainel = [this](const QString& text) { m_panel->mostra(text); };
    m_envio.escondePainel = [this] { m_panel->esconde(); };
    m_envio.terminou = [this] { m_enviando = false; };

    connect(m_btnEnviar, &QPushButton::clicked, this, &TfrmSMS::EnviarSMS);
    connect(m_variaveis, &QComboBox::activated, this, [this](int index) {
        const QString texto = m_variaveis->itemData(index).toString();
        if (texto.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(texto);
        m_mensagem->setFocus();
        m_mensagem->paste();
    });
    connect(m_modelos, &QComboBox::activated, this, [this](int index) {
        const QString path =
            LetterModels::arquivoModeloSms(LetterModels::pastaSms(m_ctx.folder), m_modelos->itemText(index));
        if (!path.isEmpty())
            runReportingErrors(m_ctx.prompt, [&] { carrega(path); });
    });
}

void TfrmSMS::setRemetente(const QString& remetente) {
    m_remetente->setText(remetente);
}

QAction* TfrmSMS::action(const QString& caption) const {
    for (QAction* a : m_actions) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

void TfrmSMS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The recipients are the ones ticked now: a reload of the list while the window is open
    // changes nothing here.
    m_destinatarios = m_ctx.selecionados();
    m_quantidade = m_ctx.quantidade();
    m_fechar = false;
    m_arquivo.clear();
    const QString pasta = LetterModels::pastaSms(m_ctx.folder);
    if (QDir(pasta).exists())
        ListarModelos();
    const QString padrao = LetterModels::modeloPadrao(pasta, u".txt"_qs);
    if (!padrao.isEmpty())
        runReportingErrors(m_ctx.prompt, [&] { carrega(padrao); });
}

void TfrmSMS::reject() {
    if (m_enviando) {
        m_fechar = true;
        return;
    }
    QDialog::reject();
}

void TfrmSMS::ListarModelos() {
    m_modelos->clear();
    m_modelos->addItems(LetterModels::listarModelos(LetterModels::pastaSms(m_ctx.folder), u".txt"_qs));
}

void TfrmSMS::carrega(const QString& path) {
    const DecodedText text = LetterFile::readText(path);
    QString body = text.text;
    // The box shows lines; the file's last line break is not a line of its own.
    if (body.endsWith(u"\r\n"_qs))
        body.chop(2);
    else if (body.endsWith(u'\n') || body.endsWith(u'\r'))
        body.chop(1);
    m_mensagem->setPlainText(body);
    m_encoding = text.encoding;
    m_arquivo = path;
}

void TfrmSMS::Novo() {
    m_mensagem->clear();
    m_nova = true;
    m_arquivo.clear();
    m_encoding = TextEncoding::Ansi;
}

void TfrmSMS::Abrir() {
    const QString path = m_ctx.dialogs.openFile(this, LetterModels::pastaSms(m_ctx.folder),
                                                QStringLiteral("Arquivo Texto|*.txt"));
    if (path.isEmpty())
        return;
    runReportingErrors(m_ctx.prompt, [&] {
        carrega(path);
        m_nova = false;
    });
}

void TfrmSMS::Salvar() {
    if (m_mensagem->toPlainText().isEmpty()) {
        m_ctx.prompt.message(Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"),
                             QStringLiteral(u"Mensagem sem conteúdo."));
        return;
    }
    if (!m_nova && !m_arquivo.isEmpty()) {
        grava(LetterModels::comSufixo(m_arquivo, {u".txt"_qs}, u".txt"_qs),
              QStringLiteral("Erro ao Salvar."));
        m_nova = false;
        return;
    }
    SalvarComo();
}

void TfrmSMS::SalvarComo() {
    const QString path = m_ctx.dialogs.saveFile(this, LetterModels::pastaSms(m_ctx.folder),
                                                QStringLiteral("Arquivos txt|*.txt"));
    if (path.isEmpty())
        return;
    const QString arquivo = LetterModels::comSufixo(path, {u".txt"_qs}, u".txt"_qs);
    if (!LetterModels::podeGravar(m_ctx.prompt, path, arquivo))
        return;
    grava(arquivo, QStringLiteral("Erro ao Salvar como."));
    m_nova = false;
}

void TfrmSMS::grava(const QString& path, const QString& erro) {
    const bool ok = LetterFile::writeText(path, m_mensagem->toPlainText(), m_encoding);
    if (ok)
        m_ctx.prompt.message(Prompt::Icon::Information, QStringLiteral("Salvar"),
                             QStringLiteral("Arquivo Salvo."));
    else
        m_ctx.prompt.message(Prompt::Icon::Error, QStringLiteral("Salvar"), erro);
}

void TfrmSMS::EnviarSMS() {
    if (m_enviando)
        return;
    m_enviando = true;
    m_btnEnviar->setEnabled(false);
    m_resposta->clear();
    runReportingErrors(m_ctx.prompt, [this] {
        // The box holds lines; each one travels with a CR LF between it and the next.
        QString texto = m_mensagem->toPlainText();
        texto.replace(u'\n', u"\r\n"_qs);
        m_envio.assunto =
            m_arquivo.isEmpty() ? QString() : QFileInfo(m_arquivo).fileName().remove(u".txt"_qs);
        const EnvioSms::Resultado r = m_envio.envia(
            m_destinatarios, m_quantidade, texto, m_remetente->text(), m_ctx.settingsFile(), m_hoje(),
            [this] { return ComposerSettings::contaSms(m_ctx.settingsFile(), m_ctx.leSenha); });
        if (r == EnvioSms::Resultado::SemRemetente)
            m_remetente->setFocus();
    });
    m_enviando = false;
    m_resposta->setPlainText(m_envio.resposta());
    m_panel->esconde();
    m_btnEnviar->setEnabled(true);
    if (std::exchange(m_fechar, false))
        reject();
}
