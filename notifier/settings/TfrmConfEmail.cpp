/*
 * Builds the settings dialog with its Email, SMS and WhatsApp tabs. It loads their values from the
 * settings INI file when it is made and writes them back when it closes, when a choice is made and
 * before each test. Action buttons go through runAction, which lets only one action run at a time
 * and disables the buttons meanwhile. Relay buttons call RelayControl and the download button
 * calls PackageInstallation, whose signals drive the waiting notice and the progress bar.
 * Passwords are decoded with leSenha and encoded with gravaSenha. A file that could not be read
 * blocks every save until a later read succeeds. Showing the dialog pauses the context's checks
 * and marks it as configuring; done undoes both.
 */
#include "notifier/settings/TfrmConfEmail.h"

#include "notifier/package/PackageInstallation.h"
#include "notifier/settings/EmailAddressRules.h"
#include "notifier/settings/RelayControl.h"

#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/ConnectionTests.h"
#include "notifier/channels/Conversions.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/core/ErrorReport.h"
#include "notifier/core/NotifierContext.h"
#include "notifier/core/WhatsAppMonitor.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "common/platform/FileError.h"
#include "common/platform/IniFile.h"
#include "common/platform/LockedIniFile.h"
#include "common/platform/Prompt.h"
#include "common/platform/UserError.h"
#include "common/text/RelayCopyName.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// INI section names. kAniver1 also serves as the letter model used when none is stored or chosen.
const QString kEmail = QStringLiteral("EMAIL");
const QString kSms = QStringLiteral("SMS");
const QString kWhatsApp = QStringLiteral("WHATSAPP");
const QString kZenvia = QStringLiteral("Zenvia - SMS");
const QString kAniver1 = QStringLiteral("ANIVER 1");
// The masked mobile box: optional area code in parentheses, nine digits; blanks show as "_".
const QString kCelularMask = QStringLiteral("\\(00\\)999999999;_");

QLabel* pageTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    return title;
}

// The label is the box's buddy, so its caption also names the box for accessibility.
QLineEdit* textBox(QFormLayout& form, const QString& caption, const QString& objectName) {
    auto* box = new QLineEdit(form.parentWidget());
    box->setObjectName(objectName);
    box->setAccessibleName(caption);
    auto* label = new QLabel(caption, form.parentWidget());
    label->setBuddy(box);
    form.addRow(label, box);
    return box;
}

// A titled group of radio buttons laid out in `columns`, the first one chosen.
QButtonGroup* radioGroup(const QString& title, const QStringList& entries, int columns,
                         const QString& objectName, QWidget* parent, QGroupBox*& box) {
    // The group box is handed back through `box` so the caller can place it. Each button's id is
    // its entry index, which is the number stored in the INI file.
    box = new QGroupBox(title, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    auto* group = new QButtonGroup(box);
    // Rounds up: 4 entries in 2 columns give 2 rows, with entries 0 and 1 in column 0 and 2 and 3
    // in column 1; 6 entries give 3 rows; 2 entries in 1 column give 2 rows.
    const int rows = int((entries.size() + columns - 1) / columns);
    for (int i = 0; i < entries.size(); ++i) {
        auto* button = new QRadioButton(entries[i], box);
        button->setAccessibleName(entries[i]);
        group->addButton(button, i);
        // Filled column by column, as the classic radio groups are.
        grid->addWidget(button, i % rows, i / rows);
    }
    // Needs at least one entry, since button(0) must exist.
    group->button(0)->setChecked(true);
    return group;
}

QPushButton* button(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setAccessibleName(caption);
    return b;
}

// A radio group keeps its entry when the stored value is not a number or names no entry.
void setRadioIndex(QButtonGroup& group, const QString& value) {
    // "1" checks the second button. "abc", or "7" in a two-entry group, leaves the checked button
    // as it was.
    bool ok = false;
    const int index = value.toInt(&ok);
    if (ok && group.button(index))
        group.button(index)->setChecked(true);
}

} // namespace

// The relay copy's name is derived from the program folder by relayCopyName.
TfrmConfEmail::TfrmConfEmail(NotifierContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_relay(std::make_unique<RelayControl>(context.folder(), relayCopyName(context.folder()),
                                             context.clock(), context.prompt()))
    , m_installation(
          std::make_unique<PackageInstallation>(context.folder(), context.prompt(), context.clock())) {
    setObjectName(QStringLiteral("frmConfEmail"));
    setWindowTitle(QStringLiteral(u"Configuração de Email e SMS"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(408, 416);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(emailTab(), QStringLiteral("Email"));
    m_tabs->addTab(smsTab(), QStringLiteral("SMS"));
    m_tabs->addTab(whatsAppTab(), QStringLiteral("WhatsApp"));
    // Opens on the WhatsApp tab.
    m_tabs->setCurrentIndex(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);

    connect(m_installation.get(), &PackageInstallation::noticeVisible, this, [this](bool visible) {
        // Label, bar and Cancel are shown and hidden together. The bar is reset each time, so a
        // new download starts from empty.
        m_lblAguarde->setVisible(visible);
        m_pbDownload->setVisible(visible);
        m_btnCancelar->setVisible(visible);
        m_pbDownload->reset();
        m_pbDownload->setFormat(QString());
        // The relay's files must not change under the installation.
        m_downloadShown = visible;
        enableActionButtons();
    });
    connect(m_installation.get(), &PackageInstallation::progress, this, &TfrmConfEmail::showProgress);

    // Loading comes first, so the boxes hold stored values before anything can save them.
    load();
    m_context.pauseChecks();
}

TfrmConfEmail::~TfrmConfEmail() = default;

QString TfrmConfEmail::settingsFile() const {
    return m_context.settingsFile();
}

QWidget* TfrmConfEmail::emailTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pageTitle(QStringLiteral(u"Configuração do Email"), page));
    auto* formHost = new QWidget(page);
    auto* form = new QFormLayout(formHost);
    form->setContentsMargins(0, 0, 0, 0);
    m_edtEmail = textBox(*form, QStringLiteral("Email de Envio"), QStringLiteral("edtEmail"));
    m_edtRemetente = textBox(*form, QStringLiteral("Nome do Remetente"), QStringLiteral("edtRemetente"));
    m_edtSMTP = textBox(*form, QStringLiteral("Servidor SMTP"), QStringLiteral("edtSMTP"));
    m_edtPorta = textBox(*form, QStringLiteral("Porta"), QStringLiteral("edtPorta"));
    m_edtSenha = textBox(*form, QStringLiteral("Senha"), QStringLiteral("edtSenha"));
    m_edtSenha->setEchoMode(QLineEdit::Password);
    layout->addWidget(formHost);
    // The filter watches this box's focus changes to apply the server rule in onEmailFocus.
    m_edtEmail->installEventFilter(this);

    QGroupBox* conexao = nullptr;
    QGroupBox* protocolo = nullptr;
    QGroupBox* autenticacao = nullptr;
    // "Sim" has id 0 and "Não" id 1; the id is what gets stored.
    m_rgConexaoSegura = radioGroup(QStringLiteral(u"Utilizar conexão segura SSL/TLS"),
                                   {QStringLiteral("Sim"), QStringLiteral(u"Não")}, 2,
                                   QStringLiteral("rgConexaoSegura"), page, conexao);
    m_rgProtocoloSSL = radioGroup(QStringLiteral("Protocolo SSL "),
                                  {QStringLiteral("sslvTLSv1"), QStringLiteral("sslvSSLv2"),
                                   QStringLiteral("sslvSSLv23"), QStringLiteral("sslvSSLv3")},
                                  2, QStringLiteral("rgProtocoloSSL"), page, protocolo);
    m_rgAutenticacao =
        radioGroup(QStringLiteral(u"Autenticação "), {QStringLiteral("Sim"), QStringLiteral(u"Não")}, 1,
                   QStringLiteral("rgAutenticacao"), page, autenticacao);
    auto* groups = new QGridLayout;
    groups->addWidget(conexao, 0, 0);
    groups->addWidget(protocolo, 1, 0);
    groups->addWidget(autenticacao, 0, 1, 2, 1);
    layout->addLayout(groups);

    auto* retornoHost = new QWidget(page);
    auto* retorno = new QFormLayout(retornoHost);
    retorno->setContentsMargins(0, 0, 0, 0);
    m_edtEmailRetorno =
        textBox(*retorno, QStringLiteral("Retorno de Email "), QStringLiteral("edtEmailRetorno"));
    layout->addWidget(retornoHost);
    auto* teste = button(QStringLiteral(u"Testar Conexão"), page);
    teste->setObjectName(QStringLiteral("btnTeste"));
    connect(teste, &QPushButton::clicked, this, &TfrmConfEmail::btnTesteClick);
    // Every button in this list is disabled while an action runs.
    m_actionButtons << teste;
    layout->addWidget(teste, 0, Qt::AlignRight);
    layout->addStretch();
    return page;
}

QWidget* TfrmConfEmail::smsTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pageTitle(QStringLiteral(u"Configuração do Envio de SMS"), page));
    auto* formHost = new QWidget(page);
    auto* form = new QFormLayout(formHost);
    form->setContentsMargins(0, 0, 0, 0);
    m_cbEmpresaSMS = new QComboBox(formHost);
    m_cbEmpresaSMS->setObjectName(QStringLiteral("cbEmpresaSMS"));
    m_cbEmpresaSMS->setAccessibleName(QStringLiteral("Empresa"));
    m_cbEmpresaSMS->addItem(kZenvia);
    // No provider is chosen until load selects the stored one.
    m_cbEmpresaSMS->setCurrentIndex(-1);
    auto* empresa = new QLabel(QStringLiteral("Empresa"), formHost);
    empresa->setBuddy(m_cbEmpresaSMS);
    form->addRow(empresa, m_cbEmpresaSMS);
    // Load's choice of provider also fires this and fills the URL. load then sets the stored URL
    // on the next line of its own, so the stored value wins.
    connect(m_cbEmpresaSMS, &QComboBox::currentTextChanged, this, &TfrmConfEmail::cbEmpresaSMSChange);
    m_edtURL = textBox(*form, QStringLiteral("URL"), QStringLiteral("edtURL"));
    m_edtConta = textBox(*form, QStringLiteral("Conta"), QStringLiteral("edtConta"));
    m_edtEmailSMS = textBox(*form, QStringLiteral("Email"), QStringLiteral("edtEmailSMS"));
    m_edtSenhaSMS = textBox(*form, QStringLiteral("Senha"), QStringLiteral("edtSenhaSMS"));
    m_edtSenhaSMS->setEchoMode(QLineEdit::Password);
    m_edtCampanha = textBox(*form, QStringLiteral("Campanha/Agregado"), QStringLiteral("edtCampanha"));
    m_edtCelular =
        textBox(*form, QStringLiteral("Celular para retorno do SMS"), QStringLiteral("edtCelular"));
    // The mask is "(00)" plus nine places, 13 characters in all, which matches the maximum length.
    m_edtCelular->setInputMask(kCelularMask);
    m_edtCelular->setMaxLength(13);
    layout->addWidget(formHost);

    QGroupBox* protocolo = nullptr;
    m_rgProtocoloSMS =
        radioGroup(QStringLiteral("Protocolo SSL "),
                   {QStringLiteral("sslvTLSv1"), QStringLiteral("sslvTLSv1_1"), QStringLiteral("sslvTLSv1_2"),
                    QStringLiteral("sslvSSLv2"), QStringLiteral("sslvSSLv23"), QStringLiteral("sslvSSLv3")},
                   2, QStringLiteral("rgProtocoloSMS"), page, protocolo);
    layout->addWidget(protocolo);
    auto* envio = button(QStringLiteral("Envio de SMS"), page);
    envio->setObjectName(QStringLiteral("btnEnviaSMS"));
    connect(envio, &QPushButton::clicked, this, &TfrmConfEmail::btnEnviaSMSClick);
    m_actionButtons << envio;
    layout->addWidget(envio, 0, Qt::AlignRight);
    layout->addStretch();
    return page;
}

QWidget* TfrmConfEmail::whatsAppTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pageTitle(QStringLiteral(u"Configuração do WhatsApp"), page));
    m_cEnvioArquivo = new QCheckBox(QStringLiteral(u"Envio de arquivo automático"), page);
    m_cEnvioArquivo->setObjectName(QStringLiteral("cEnvioArquivo"));
    m_cEnvioArquivo->setAccessibleName(m_cEnvioArquivo->text());
    connect(m_cEnvioArquivo, &QCheckBox::clicked, this, &TfrmConfEmail::cEnvioArquivoClick);
    layout->addWidget(m_cEnvioArquivo);

    auto* modelo = new QLabel(QStringLiteral("Modelo da carta para envio"), page);
    m_cbModeloCarta = new QComboBox(page);
    m_cbModeloCarta->setObjectName(QStringLiteral("cbModeloCarta"));
    m_cbModeloCarta->setAccessibleName(modelo->text());
    // The item data, not the text, is what gets stored and looked up again.
    m_cbModeloCarta->addItem(QStringLiteral(u"Aniversáriante Modelo 1"), kAniver1);
    m_cbModeloCarta->addItem(QStringLiteral(u"Aniversáriante Modelo 2"), QStringLiteral("ANIVER 2"));
    m_cbModeloCarta->setCurrentIndex(-1);
    modelo->setBuddy(m_cbModeloCarta);
    // activated fires only on a user's choice, not on setCurrentIndex in load, so loading never
    // triggers a save.
    connect(m_cbModeloCarta, &QComboBox::activated, this, &TfrmConfEmail::cbModeloCartaCloseUp);
    layout->addWidget(modelo);
    layout->addWidget(m_cbModeloCarta);

    auto* alerta = new QLabel(QStringLiteral("Avisar mensagens paradas após (minutos, 0 = nunca)"), page);
    m_sbAlertaMinutos = new QSpinBox(page);
    m_sbAlertaMinutos->setObjectName(QStringLiteral("sbAlertaMinutos"));
    m_sbAlertaMinutos->setAccessibleName(alerta->text());
    // From 0, meaning never, up to one day in minutes.
    m_sbAlertaMinutos->setRange(0, 24 * 60);
    m_sbAlertaMinutos->setValue(WhatsAppMonitor::defaultAlertaMinutos);
    alerta->setBuddy(m_sbAlertaMinutos);
    layout->addWidget(alerta);
    layout->addWidget(m_sbAlertaMinutos);

    // All five buttons are relay buttons, disabled while the download notice is shown.
    const std::pair<QString, void (TfrmConfEmail::*)()> buttons[] = {
        {QStringLiteral("Baixar Arquivos do WhatsAPP"), &TfrmConfEmail::Button1Click},
        {QStringLiteral("Conectar o WhatsAPP"), &TfrmConfEmail::Button2Click},
        {QStringLiteral("Fechar o Parlomat"), &TfrmConfEmail::Button5Click},
        {QStringLiteral("Liberar/Desconectar WhatsAPP"), &TfrmConfEmail::Button3Click},
        {QStringLiteral("Apagar Arquivos do WhatsAPP"), &TfrmConfEmail::Button6Click},
    };
    for (const auto& [caption, handler] : buttons) {
        auto* b = button(caption, page);
        connect(b, &QPushButton::clicked, this, handler);
        m_relayButtons << b;
        m_actionButtons << b;
        layout->addWidget(b);
    }

    m_edtUsuario = new QLineEdit(page);
    m_edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    m_edtUsuario->setAccessibleName(QStringLiteral(u"Usuário Adminstrador "));
    m_edtServidor = new QLineEdit(page);
    m_edtServidor->setObjectName(QStringLiteral("edtServidor"));
    m_edtServidor->setAccessibleName(QStringLiteral("Computador Servidor"));
    // Never shown, yet their values are loaded and saved like the others; showEvent fills in
    // defaults when they are empty.
    for (QLineEdit* hidden : {m_edtUsuario, m_edtServidor}) {
        hidden->setReadOnly(true);
        hidden->hide();
    }

    layout->addStretch();
    m_lblAguarde = new QLabel(QStringLiteral(u"Aguarde! baixando arquivos necessários"), page);
    m_lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    m_lblAguarde->setAlignment(Qt::AlignCenter);
    m_pbDownload = new QProgressBar(page);
    m_pbDownload->setObjectName(QStringLiteral("pbDownload"));
    m_pbDownload->setAccessibleName(m_lblAguarde->text());
    m_btnCancelar = button(QStringLiteral("Cancelar"), page);
    connect(m_btnCancelar, &QPushButton::clicked, this, [this] { m_installation->cancel(); });
    auto* progress = new QHBoxLayout;
    progress->addWidget(m_pbDownload, 1);
    progress->addWidget(m_btnCancelar);
    layout->addWidget(m_lblAguarde);
    layout->addLayout(progress);
    // Hidden until noticeVisible(true) arrives.
    for (QWidget* w : std::initializer_list<QWidget*>{m_lblAguarde, m_pbDownload, m_btnCancelar})
        w->hide();
    return page;
}

void TfrmConfEmail::showProgress(qint64 received, qint64 total) {
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    const QString done = locale.formattedDataSize(received, 1, QLocale::DataSizeTraditionalFormat);
    if (total > 0) {
        // The percentage comes from 64-bit values: 512 MiB received of 1 GiB gives 50.
        const int percent = int(received * 100 / total);
        m_pbDownload->setRange(0, 100);
        m_pbDownload->setValue(percent);
        m_pbDownload->setFormat(
            QStringLiteral("%1 de %2 (%3%)")
                .arg(done, locale.formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat))
                .arg(percent));
    } else {
        // A range of 0 to 0 turns the bar into a busy indicator while the total is unknown.
        m_pbDownload->setRange(0, 0);
        m_pbDownload->setFormat(done);
    }
}

void TfrmConfEmail::criaIni(const QString& arquivo) {
    // A file that failed to read when the dialog opened is never overwritten, since that would
    // replace what it holds with this dialog's defaults.
    if (!m_loadError.isEmpty())
        throw UserError(u"As configurações não foram gravadas: o arquivo " +
                        QDir::toNativeSeparators(arquivo) +
                        u" não pôde ser lido quando esta janela foi aberta (" + m_loadError +
                        u"), e gravá-lo agora apagaria o que ele guarda.");
    // The current time is handed to gravaSenha for each password it encodes.
    const QTime now = m_context.clock().now().time();
    QStringList refused;
    // Nothing when the stored value must stay as it is.
    auto storedForm = [&](const QLineEdit* box, bool unread) -> std::optional<QString> {
        if (box->text().isEmpty())
            return unread ? std::nullopt : std::optional<QString>(QString());
        try {
            return gravaSenha(box->text(), now);
        } catch (const UserError& e) {
            refused << e.text();
            return std::nullopt;
        }
    };
    // An empty box writes an empty password, except while the stored one could not be decoded;
    // then the stored value stays. A password gravaSenha refuses also keeps the stored value, and
    // its message is collected.
    const std::optional<QString> senhaEmail = storedForm(m_edtSenha, m_senhaEmailUnread);
    const std::optional<QString> senhaSms = storedForm(m_edtSenhaSMS, m_senhaSmsUnread);

    QString error;
    // Under the lock that the SMS sends take to reserve their numbers, so that "IDSMS" is the
    // number stored when the file is written.
    const bool written = LockedIniFile::update(
        arquivo,
        [&](QStringList& lines) {
            auto write = [&lines](const QString& section, const char* key, const QString& value) {
                IniFile::setValueIn(lines, section, QString::fromLatin1(key), value);
            };
            write(kEmail, "SMTP", m_edtSMTP->text());
            write(kEmail, "Porta", m_edtPorta->text());
            write(kEmail, "Remetente", m_edtRemetente->text());
            write(kEmail, "Email", m_edtEmail->text());
            if (senhaEmail)
                write(kEmail, "Senha", *senhaEmail);
            write(kEmail, "ConexaoSegura", QString::number(m_rgConexaoSegura->checkedId()));
            write(kEmail, "ProtocoloSSL", QString::number(m_rgProtocoloSSL->checkedId()));
            write(kEmail, "Autenticacao", QString::number(m_rgAutenticacao->checkedId()));
            write(kEmail, "EmailRetorno", m_edtEmailRetorno->text());

            // Taken from the text that is rewritten, so that a number raised meanwhile is kept.
            const QString storedId = IniFile::valueIn(lines, kSms, QStringLiteral("IDSMS"));
            // A blank stored IDSMS becomes 0, and anything else goes through StrToInt.
            const int idsms = storedId.trimmed().isEmpty() ? 0 : StrToInt(storedId);
            write(kSms, "Empresa", m_cbEmpresaSMS->currentText());
            write(kSms, "URL", m_edtURL->text());
            write(kSms, "Conta", m_edtConta->text());
            write(kSms, "Email", m_edtEmailSMS->text());
            if (senhaSms)
                write(kSms, "Senha", *senhaSms);
            // Exactly as the box shows it: the mask's parentheses, blanks where nothing was typed.
            write(kSms, "Celular", m_edtCelular->displayText().replace(u'_', u' '));
            write(kSms, "Campanha", m_edtCampanha->text());
            write(kSms, "IDSMS", QString::number(idsms));
            write(kSms, "ProtocoloSSL", QString::number(m_rgProtocoloSMS->checkedId()));

            write(kWhatsApp, "EnvioArquivoAutomatico",
                  m_cEnvioArquivo->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            const QString modelo = m_cbModeloCarta->currentData().toString();
            // With no model chosen, kAniver1 is stored.
            write(kWhatsApp, "ModeloCarta", modelo.isEmpty() ? kAniver1 : modelo);
            write(kWhatsApp, "AlertaMinutos", QString::number(m_sbAlertaMinutos->value()));
            write(kWhatsApp, "Servidor", m_edtServidor->text());
            write(kWhatsApp, "Usuario", m_edtUsuario->text());
        },
        &error);
    // Nothing is thrown before this point, so a failed write leaves the unread flags untouched.
    if (!written)
        throw FileError(u"Não foi possível gravar as configurações em " + QDir::toNativeSeparators(arquivo) +
                        u": " + error);
    // Once a password has been written, an empty box on a later save clears it rather than keeping
    // the old value.
    if (senhaEmail)
        m_senhaEmailUnread = false;
    if (senhaSms)
        m_senhaSmsUnread = false;
    // Thrown only after the file is written, so one refused password does not stop the other
    // settings from being saved.
    if (!refused.isEmpty())
        throw UserError(refused.join(u'\n') +
                        u"\nAs demais configurações foram gravadas; a senha gravada antes continua valendo.");
}

void TfrmConfEmail::carregaIni(const QString& arquivo) {
    QString error;
    // m_loadError is reset on every read, so a successful read lifts the block in criaIni.
    const QStringList lines = IniFile::readLines(arquivo, error);
    m_loadError = error;
    if (!error.isEmpty())
        throw UserError(u"Não foi possível ler o arquivo de configurações " +
                        QDir::toNativeSeparators(arquivo) + u": " + error +
                        u". Nada será gravado sobre ele.");
    // When the file does not exist, the boxes keep what they already hold.
    if (!QFile::exists(arquivo))
        return;
    auto read = [&lines](const QString& section, const char* key) {
        return IniFile::valueIn(lines, section, QString::fromLatin1(key));
    };
    QStringList unread;
    // The box is emptied first. A blank stored value clears the failure flag, and a value leSenha
    // rejects sets it and adds the channel's name to the warning.
    auto loadPassword = [&](QLineEdit* box, const QString& section, const QString& name, bool& failed) {
        const QString stored = read(section, "Senha");
        failed = false;
        box->clear();
        if (stored.trimmed().isEmpty())
            return;
        try {
            box->setText(leSenha(stored));
        } catch (const UserError&) {
            failed = true;
            unread << name;
        }
    };
    loadPassword(m_edtSenha, kEmail, QStringLiteral("Email"), m_senhaEmailUnread);
    loadPassword(m_edtSenhaSMS, kSms, QStringLiteral("SMS"), m_senhaSmsUnread);

    m_edtSMTP->setText(read(kEmail, "SMTP"));
    m_edtPorta->setText(read(kEmail, "Porta"));
    m_edtRemetente->setText(read(kEmail, "Remetente"));
    m_edtEmail->setText(read(kEmail, "Email"));
    setRadioIndex(*m_rgConexaoSegura, read(kEmail, "ConexaoSegura"));
    setRadioIndex(*m_rgProtocoloSSL, read(kEmail, "ProtocoloSSL"));
    setRadioIndex(*m_rgAutenticacao, read(kEmail, "Autenticacao"));
    m_edtEmailRetorno->setText(read(kEmail, "EmailRetorno"));

    // A provider the list does not offer leaves the list without a choice.
    m_cbEmpresaSMS->setCurrentIndex(m_cbEmpresaSMS->findText(read(kSms, "Empresa")));
    m_edtURL->setText(read(kSms, "URL"));
    m_edtConta->setText(read(kSms, "Conta"));
    m_edtEmailSMS->setText(read(kSms, "Email"));
    m_edtCampanha->setText(read(kSms, "Campanha"));
    m_edtCelular->setText(read(kSms, "Celular"));
    setRadioIndex(*m_rgProtocoloSMS, read(kSms, "ProtocoloSSL"));

    m_cEnvioArquivo->setChecked(read(kWhatsApp, "EnvioArquivoAutomatico") == u"1");
    const QString modelo = read(kWhatsApp, "ModeloCarta");
    // A model the list does not hold finds no item, and the list is left without a choice.
    m_cbModeloCarta->setCurrentIndex(m_cbModeloCarta->findData(modelo.isEmpty() ? kAniver1 : modelo));
    m_edtServidor->setText(read(kWhatsApp, "Servidor"));
    m_edtUsuario->setText(read(kWhatsApp, "Usuario"));
    // The alert minutes are taken from WhatsAppMonitor::alertaMinutos for the file rather than
    // from this file's lines.
    m_sbAlertaMinutos->setValue(WhatsAppMonitor::alertaMinutos(arquivo));

    // The error of the stored form is not shown: it would quote what may be a password in clear.
    if (!unread.isEmpty())
        m_context.prompt().message(
            Prompt::Icon::Warning, QStringLiteral(u"ATENÇÃO"),
            u"A senha gravada para " + unread.join(QStringLiteral(" e para ")) + u" em " +
                QDir::toNativeSeparators(arquivo) +
                u" não está na forma em que o sistema guarda as senhas e não pôde ser lida. A caixa "
                u"\"Senha\" ficou vazia: digite a senha de novo. Até lá o valor gravado é mantido.");
}

void TfrmConfEmail::save() {
    criaIni(settingsFile());
}

void TfrmConfEmail::load() {
    // Read errors are handed to runReportingErrors instead of leaving the constructor or
    // showEvent.
    runReportingErrors(m_context.prompt(), [this] { carregaIni(settingsFile()); });
}

bool TfrmConfEmail::eventFilter(QObject* watched, QEvent* event) {
    // Only focus events of the email box are handled here, and every event still goes on to
    // QDialog.
    if (watched == m_edtEmail && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onEmailFocus(event);
    return QDialog::eventFilter(watched, event);
}

void TfrmConfEmail::onEmailFocus(QEvent* event) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The window losing and regaining the activation is no visit of the box.
    const bool windowOnly = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (event->type() == QEvent::FocusIn) {
        if (!windowOnly)
            m_emailAtFocus = m_edtEmail->text();
        return;
    }
    // The rule overwrites a port the user may have chosen: only an address changed in this visit,
    // left for another control of this dialog, applies it.
    const QWidget* next = QApplication::focusWidget();
    if (windowOnly || !next || next == m_edtEmail || !isAncestorOf(next) ||
        m_edtEmail->text() == m_emailAtFocus)
        return;
    edtEmailExit();
    // Taking the new address as the reference keeps a later exit without further changes from
    // applying the rule again.
    m_emailAtFocus = m_edtEmail->text();
}

void TfrmConfEmail::edtEmailExit() {
    // emailServerFor picks the host and port from the address, the current host and the configured
    // address. The protocol is reset to the first entry, sslvTLSv1.
    const EmailServer server =
        emailServerFor(m_edtEmail->text(), m_edtSMTP->text(), Addresses(m_context.folder()).smtpGmail());
    m_edtPorta->setText(server.port);
    m_rgProtocoloSSL->button(0)->setChecked(true);
    m_edtSMTP->setText(server.host);
}

void TfrmConfEmail::cbEmpresaSMSChange() {
    // Only the provider in the list fills the URL; any other text leaves it unchanged.
    if (m_cbEmpresaSMS->currentText() == kZenvia)
        m_edtURL->setText(Addresses(m_context.folder()).sms() + QStringLiteral("/services/send-sms"));
}

void TfrmConfEmail::cbModeloCartaCloseUp() {
    // Choosing a model saves at once, and what the save throws goes to runReportingErrors.
    runReportingErrors(m_context.prompt(), [this] { save(); });
}

void TfrmConfEmail::cEnvioArquivoClick() {
    runReportingErrors(m_context.prompt(), [this] { save(); });
}

void TfrmConfEmail::runAction(const std::function<void()>& action) {
    // The event loop keeps running during an action's waits, so a second click arriving then is
    // ignored here.
    if (m_actionRunning)
        return;
    m_actionRunning = true;
    enableActionButtons();
    // Lets the code after the action tell whether the dialog was deleted while it ran.
    const QPointer<TfrmConfEmail> self(this);
    runReportingErrors(m_context.prompt(), action);
    // The dialog refuses to close while the flag is up; this is for anything else that may end it.
    if (!self)
        return;
    m_actionRunning = false;
    enableActionButtons();
}

void TfrmConfEmail::enableActionButtons() {
    for (QPushButton* b : std::as_const(m_actionButtons))
        b->setEnabled(!m_actionRunning && !(m_downloadShown && m_relayButtons.contains(b)));
}

void TfrmConfEmail::btnTesteClick() {
    runAction([this] {
        // Saves first, so the test uses the values just stored. A save that throws ends the lambda
        // before the test starts.
        save();
        EmailTestValues values;
        values.email = m_edtEmail->text();
        values.remetente = m_edtRemetente->text();
        values.smtp = m_edtSMTP->text();
        values.porta = m_edtPorta->text();
        values.senha = m_edtSenha->text();
        values.conexaoSegura = m_rgConexaoSegura->checkedId();
        values.protocoloSSL = m_rgProtocoloSSL->checkedId();
        values.autenticacao = m_rgAutenticacao->checkedId();
        values.emailRetorno = m_edtEmailRetorno->text();
        testaConexaoEmail(ChannelContext{m_context.prompt(), m_context.clock(), m_context.folder()}, values);
    });
}

void TfrmConfEmail::btnEnviaSMSClick() {
    runAction([this] {
        save();
        SmsTestValues values;
        values.url = m_edtURL->text();
        values.conta = m_edtConta->text();
        values.senha = m_edtSenhaSMS->text();
        values.campanha = m_edtCampanha->text();
        // Uses the same form of the number as criaIni stores.
        values.celular = m_edtCelular->displayText().replace(u'_', u' ');
        values.protocoloSSL = m_rgProtocoloSMS->checkedId();
        testaEnvioSMS(ChannelContext{m_context.prompt(), m_context.clock(), m_context.folder()}, values);
    });
}

void TfrmConfEmail::Button1Click() {
    // An installation can still be running after the action that started it has ended, so this
    // check covers what runAction's flag does not.
    if (m_installation->isRunning())
        return;
    runAction([this] {
        m_context.clock().wait(1000);
        m_installation->VerificaArquivosWhats();
    });
}

void TfrmConfEmail::Button2Click() {
    runAction([this] { m_relay->conectar(); });
}

void TfrmConfEmail::Button5Click() {
    runAction([this] { m_relay->fechar(); });
}

void TfrmConfEmail::Button3Click() {
    runAction([this] { m_relay->liberar(); });
}

void TfrmConfEmail::Button6Click() {
    runAction([this] { m_relay->apagar(); });
}

void TfrmConfEmail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events that the window system sends, such as on restoring the window, skip this setup.
    if (event->spontaneous())
        return;
    // Kept and shown again: a file that could not be read is tried once more.
    if (m_closedOnce && !m_loadError.isEmpty())
        load();
    m_context.pauseChecks();
    // Defaults for the hidden boxes, stored with the next save.
    if (m_edtUsuario->text().isEmpty())
        m_edtUsuario->setText(QStringLiteral("Administrador"));
    if (m_edtServidor->text().isEmpty())
        m_edtServidor->setText(QStringLiteral("Servidor"));
    m_context.setConfiguring(true);
    // Centres the dialog on the available area of its screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmConfEmail::done(int result) {
    // Closing by the title bar and by Escape both end here. An action that waits runs on this
    // dialog's members: the dialog stays until it ends.
    if (m_actionRunning)
        return;
    // A download under way ends first, so nothing of it stays half-way.
    if (m_installation->isRunning()) {
        m_installation->cancel();
        // The connection fires once, after finished, and calls done again with the same result; by
        // then isRunning is false, so the close goes through.
        connect(
            m_installation.get(), &PackageInstallation::finished, this, [this, result] { done(result); },
            Qt::SingleShotConnection);
        return;
    }
    // A save error is reported, yet the close goes on.
    runReportingErrors(m_context.prompt(), [this] { save(); });
    m_context.resumeChecks();
    m_context.setConfiguring(false);
    // Lets showEvent retry a failed read when this kept dialog is shown again.
    m_closedOnce = true;
    QDialog::done(result);
}
