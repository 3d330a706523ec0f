#pragma once

#include "notifier/composers/ComposerContext.h"
#include "notifier/composers/EnvioEmail.h"

#include <QDialog>

class LetterEditor;
class ProgressPanel;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QBoxLayout;

// "Envio de Email": the HTML letter editor. The user writes a letter or picks a model, may insert
// the customers' placeholders, and sends one message per ticked customer of the birthday list.
class TfrmEmail : public QDialog {
    Q_OBJECT
public:
    TfrmEmail(ComposerContext context, CanalEmail& canal, QWidget* parent = nullptr);

    // The controls, for the birthday list and for tests.
    LetterEditor* editor() const { return m_editor; }
    QLineEdit* assunto() const { return m_assunto; }
    QPushButton* btnEnviar() const { return m_btnEnviar; }
    QComboBox* fonte() const { return m_fonte; }
    QComboBox* tamanho() const { return m_tamanho; }
    QComboBox* variaveis() const { return m_variaveis; }
    QComboBox* modelos() const { return m_modelos; }
    ProgressPanel* progresso() const { return m_panel; }
    // An action of the bars by its caption ("Novo", "Salvar", "B", ...).
    QAction* action(const QString& caption) const;

    // The letter "Salvar" writes back to; empty for a new letter.
    const QString& arquivoAberto() const { return m_arquivo; }
    // The customers this showing sends to, taken from the birthday list when the window opened.
    const QList<Destinatario>& destinatarios() const { return m_destinatarios; }
    bool novaCarta() const { return m_nova; }
    bool enviando() const { return m_envio.enviando(); }

    // The toolbar's commands.
    void Novo();
    void Abrir();
    void Salvar();
    void SalvarComo();
    void ExportarHtml();
    void EnviarEmail();

signals:
    // A save finished (whatever its outcome) or a send walk ended.
    void salvo();
    void envioTerminado();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void buildBars();
    QAction* addAction(QBoxLayout* row, const QString& caption, const QString& hint,
                       const std::function<void()>& run);
    void ListarModelos();
    void carrega(const QString& path);
    void grava(const QString& path, const QString& erro);
    // The BODY as the channel and the clipboard take it.
    void corpoPronto(const std::function<void(const QString&)>& done);

    ComposerContext m_ctx;
    EnvioEmail m_envio;
    LetterEditor* m_editor = nullptr;
    QLineEdit* m_assunto = nullptr;
    QPushButton* m_btnEnviar = nullptr;
    QComboBox* m_fonte = nullptr;
    QComboBox* m_tamanho = nullptr;
    QComboBox* m_variaveis = nullptr;
    QComboBox* m_modelos = nullptr;
    ProgressPanel* m_panel = nullptr;
    QList<QAction*> m_actions;
    QString m_arquivo;
    bool m_nova = false;
    QList<Destinatario> m_destinatarios;
    int m_quantidade = 0;
    // "Enviar Email" waits for the letter's markup before the walk starts.
    bool m_preparando = false;
    // Asked to close while the walk ran: it closes when the walk has ended.
    bool m_fechar = false;
};
