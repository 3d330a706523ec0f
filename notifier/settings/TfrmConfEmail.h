#pragma once

#include <QDialog>
#include <QList>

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
class PackageInstallation;
class RelayControl;
class TfrmPrincipal;

// "Configuração de Email e SMS": the e-mail, SMS and WhatsApp settings in confNotificacao.ini, the
// two account tests, and the relay package's installation and control on the WhatsApp tab. While
// it is open the notifier's check timer stands still and the notifier starts no relay by itself.
class TfrmConfEmail : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfEmail(TfrmPrincipal& principal, QWidget* parent = nullptr);
    ~TfrmConfEmail() override;

    // Writes every key of EMAIL, SMS and WHATSAPP from the controls.
    void criaIni(const QString& arquivo);
    // Fills the controls from the file; nothing when it does not exist.
    void carregaIni(const QString& arquivo);

    QString settingsFile() const;
    QTabWidget* tabs() const { return m_tabs; }
    PackageInstallation& installation() const { return *m_installation; }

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
    void showProgress(qint64 received, qint64 total);

    TfrmPrincipal& m_principal;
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
    QLineEdit* m_edtUsuario = nullptr;
    QLineEdit* m_edtServidor = nullptr;
};
