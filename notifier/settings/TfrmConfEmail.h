#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class NotifierContext;
class PackageInstallation;
class RelayControl;

// "Configuração de Email e SMS": the e-mail, SMS and WhatsApp settings in confNotificacao.ini, the
// two account tests, and the relay package's installation and control on the WhatsApp tab. While
// it is open the notifier's check timer stands still and the notifier starts no relay by itself.
// While one of its actions runs (they wait with events running), its action buttons are disabled
// and it does not close.
class TfrmConfEmail : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfEmail(NotifierContext& context, QWidget* parent = nullptr);
    ~TfrmConfEmail() override;

    // Writes every key of EMAIL, SMS and WHATSAPP from the controls, in one rewrite of the file.
    // A password that could not be loaded or cannot be stored keeps its stored value; the other
    // keys are written and an error then tells why. Throws, writing nothing, when the file could
    // not be read at loading or cannot be read or written now.
    void criaIni(const QString& arquivo);
    // Fills the controls from the file; nothing when it does not exist. A stored password that
    // cannot be read leaves its box empty, the others load and the user is told once. Throws when
    // the file exists but cannot be read; saving is then refused.
    void carregaIni(const QString& arquivo);

    QString settingsFile() const;
    QTabWidget* tabs() const { return m_tabs; }
    PackageInstallation& installation() const { return *m_installation; }
    bool actionRunning() const { return m_actionRunning; }

    // Handlers, public so the program's own tests can drive them as a user would.
    void edtEmailExit();
    void cbEmpresaSMSChange();
    void cbModeloCartaCloseUp();
    void cEnvioArquivoClick();
    void btnTesteClick();
    void btnEnviaSMSClick();
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void Button3Click();
    void Button6Click();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* emailTab();
    QWidget* smsTab();
    QWidget* whatsAppTab();
    void save();
    void load();
    void showProgress(qint64 received, qint64 total);
    // Runs a button's action with every action button that could race it disabled; errors are
    // reported. A click while another action runs does nothing.
    void runAction(const std::function<void()>& action);
    void enableActionButtons();
    void onEmailFocus(QEvent* event);

    NotifierContext& m_context;
    std::unique_ptr<RelayControl> m_relay;
    std::unique_ptr<PackageInstallation> m_installation;
    QTabWidget* m_tabs = nullptr;

    QLineEdit* m_edtEmail = nullptr;
    QLineEdit* m_edtRemetente = nullptr;
    QLineEdit* m_edtSMTP = nullptr;
    QLineEdit* m_edtPorta = nullptr;
    QLineEdit* m_edtSenha = nullptr;
    QButtonGroup* m_rgConexaoSegura = nullptr;
    QButtonGroup* m_rgProtocoloSSL = nullptr;
    QButtonGroup* m_rgAutenticacao = nullptr;
    QLineEdit* m_edtEmailRetorno = nullptr;

    QComboBox* m_cbEmpresaSMS = nullptr;
    QLineEdit* m_edtURL = nullptr;
    QLineEdit* m_edtConta = nullptr;
    QLineEdit* m_edtEmailSMS = nullptr;
    QLineEdit* m_edtSenhaSMS = nullptr;
    QLineEdit* m_edtCampanha = nullptr;
    QLineEdit* m_edtCelular = nullptr;
    QButtonGroup* m_rgProtocoloSMS = nullptr;

    QCheckBox* m_cEnvioArquivo = nullptr;
    QComboBox* m_cbModeloCarta = nullptr;
    QSpinBox* m_sbAlertaMinutos = nullptr;
    QLabel* m_lblAguarde = nullptr;
    QProgressBar* m_pbDownload = nullptr;
    QPushButton* m_btnCancelar = nullptr;
    QList<QPushButton*> m_relayButtons;
    // The account tests' buttons and the relay buttons.
    QList<QPushButton*> m_actionButtons;
    bool m_actionRunning = false;
    bool m_downloadShown = false;

    // Why the file could not be read when loading; while set nothing is saved over it.
    QString m_loadError;
    bool m_closedOnce = false;
    // A stored password that did not load keeps its stored value until a new one is typed.
    bool m_senhaEmailUnread = false;
    bool m_senhaSmsUnread = false;
    // "Email de Envio" as it was when it last took the focus.
    QString m_emailAtFocus;
    QLineEdit* m_edtUsuario = nullptr;
    QLineEdit* m_edtServidor = nullptr;
};
