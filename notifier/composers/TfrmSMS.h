#pragma once

#include "notifier/composers/ComposerContext.h"
#include "notifier/composers/EnvioSms.h"

#include "common/text/TextEncoding.h"

#include <QDialog>

class ProgressPanel;
class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Envio de SMS": a plain-text message sent as one batch to every ticked customer of the birthday
// list, with the count of messages per status afterwards.
class TfrmSMS : public QDialog {
    Q_OBJECT
public:
    TfrmSMS(ComposerContext context, CanalSms& canal, const std::function<QDate()>& hoje,
            QWidget* parent = nullptr);

    // The birthday list puts the company's trade name here before it shows the window.
    void setRemetente(const QString& remetente);

    QLineEdit* remetente() const { return m_remetente; }
    QPushButton* btnEnviar() const { return m_btnEnviar; }
    QComboBox* variaveis() const { return m_variaveis; }
    QComboBox* modelos() const { return m_modelos; }
    QPlainTextEdit* mensagem() const { return m_mensagem; }
    QPlainTextEdit* resposta() const { return m_resposta; }
    ProgressPanel* progresso() const { return m_panel; }
    QAction* action(const QString& caption) const;

    const QString& arquivoAberto() const { return m_arquivo; }
    bool novaMensagem() const { return m_nova; }
    // The customers this showing sends to, taken from the birthday list when the window opened.
    const QList<Destinatario>& destinatarios() const { return m_destinatarios; }

    void Novo();
    void Abrir();
    void Salvar();
    void SalvarComo();
    void EnviarSMS();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void ListarModelos();
    void carrega(const QString& path);
    void grava(const QString& path, const QString& erro);

    ComposerContext m_ctx;
    EnvioSms m_envio;
    std::function<QDate()> m_hoje;
    QLineEdit* m_remetente = nullptr;
    QPushButton* m_btnEnviar = nullptr;
    QComboBox* m_variaveis = nullptr;
    QComboBox* m_modelos = nullptr;
    QPlainTextEdit* m_mensagem = nullptr;
    QPlainTextEdit* m_resposta = nullptr;
    ProgressPanel* m_panel = nullptr;
    QList<QAction*> m_actions;
    QString m_arquivo;
    TextEncoding m_encoding = TextEncoding::Ansi;
    bool m_nova = false;
    bool m_enviando = false;
    QList<Destinatario> m_destinatarios;
    int m_quantidade = 0;
    // Asked to close while the batch was on its way: it closes when the sending has ended.
    bool m_fechar = false;
};
