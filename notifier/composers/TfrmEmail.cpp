/*
 * Runs the e-mail composer dialog. The constructor lays out a subject row, two bars of flat
 * buttons and the LetterEditor, and wires the buttons to the editor and the file actions. Each
 * non-spontaneous show takes the customers ticked at that moment and loads the folder's default
 * letter. Sending reads the account, prepares the body, and hands it with disk paths for its
 * pictures to m_envio, whose callbacks drive the ProgressPanel; m_preparando, m_envio.enviando()
 * and m_fechar together hold a close back until the walk is over.
 */
#include "notifier/composers/TfrmEmail.h"

#include "notifier/composers/ComposerDialogs.h"
#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterEditor.h"
#include "notifier/composers/LetterFile.h"
#include "notifier/composers/LetterMarkup.h"
#include "notifier/composers/LetterModels.h"
#include "notifier/composers/ProgressPanel.h"

#include "common/platform/Prompt.h"
#include "notifier/core/ErrorReport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Names that already count as carrying an HTML suffix when a letter is saved.
const QStringList kHtmlSuffixes{QStringLiteral(".html"), QStringLiteral(".htm")};

// "Tamanho:" entries and the font sizes they stand for (4 is never used).
const QList<std::pair<const char16_t*, int>> kSizes = {{u"Pequena", 1}, {u"Média", 2},  {u"Normal", 3},
                                                       {u"Maior", 5},   {u"Grande", 6}, {u"Extra Grande", 7}};

// The label is the combo's buddy, and its caption doubles as the accessible name.
QComboBox* labelledCombo(QWidget* parent, QHBoxLayout* row, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    auto* combo = new QComboBox(parent);
    label->setBuddy(combo);
    combo->setAccessibleName(caption);
    row->addWidget(label);
    row->addWidget(combo);
    return combo;
}

} // namespace

TfrmEmail::TfrmEmail(ComposerContext context, CanalEmail& canal, QWidget* parent)
    : QDialog(parent)
    , m_ctx(std::move(context))
    , m_envio(canal, m_ctx.prompt, m_ctx.history) {
    setWindowTitle(QStringLiteral("Envio de Email"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    resize(1000, 620);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout;
    auto* assuntoLabel = new QLabel(QStringLiteral("Assunto"), this);
    m_assunto = new QLineEdit(this);
    assuntoLabel->setBuddy(m_assunto);
    m_assunto->setAccessibleName(assuntoLabel->text());
    m_btnEnviar = new QPushButton(QStringLiteral("Enviar Email"), this);
    m_btnEnviar->setToolTip(QStringLiteral("Clique para enviar o Email"));
    m_btnEnviar->setAccessibleName(m_btnEnviar->text());
    m_btnEnviar->setAutoDefault(false);
    top->addWidget(assuntoLabel);
    top->addWidget(m_assunto, 1);
    top->addWidget(m_btnEnviar);
    layout->addLayout(top);

    m_editor = new LetterEditor(this);
    m_editor->setAccessibleName(QStringLiteral("Carta"));
    // buildBars adds its rows to the dialog's layout here, so they sit between the subject row and
    // the editor added next.
    buildBars();
    layout->addWidget(m_editor, 1);

    m_panel = new ProgressPanel(true, this);
    // Called for each message with its position and customer, giving for example "Enviando: 3 /
    // 40".
    m_envio.mostraProgresso = [this](const EnvioEmail::Progresso& p) {
        m_panel->mostra(u"Enviando: "_qs + QString::number(p.n) + u" / " + QString::number(p.total), p.nome,
                        p.email);
    };
    m_envio.escondeProgresso = [this] { m_panel->esconde(); };
    // "Parar" asks the walk to stop; it does not close the window.
    connect(m_panel, &ProgressPanel::pararClicked, this, [this] { m_envio.parar(); });
    connect(m_btnEnviar, &QPushButton::clicked, this, &TfrmEmail::EnviarEmail);

    // Creation: a blank letter in design mode, the screen's fonts, then "Novo".
    m_fonte->addItems(QFontDatabase::families());
    Novo();
}

void TfrmEmail::buildBars() {
    // Rows of flat buttons rather than tool bars, so that no control hides behind an overflow
    // arrow: the window is as wide as its bars.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(0);
    addAction(tools, QStringLiteral("Novo"), QStringLiteral("Novo"), [this] { Novo(); });
    addAction(tools, QStringLiteral("Abrir"), QStringLiteral("Abrir"), [this] { Abrir(); });
    addAction(tools, QStringLiteral("Salvar"), QStringLiteral("Salvar"), [this] { Salvar(); });
    addAction(tools, QStringLiteral("Salvar como"), QStringLiteral("Salvar como"), [this] { SalvarComo(); });
    addAction(tools, QStringLiteral("Exportar html"), QStringLiteral("Gerar script html"),
              [this] { ExportarHtml(); });
    tools->addSpacing(10);
    addAction(tools, QStringLiteral("Recortar"), QStringLiteral("Recortar"), [this] { m_editor->cut(); });
    addAction(tools, QStringLiteral("Copiar"), QStringLiteral("Copiar"), [this] { m_editor->copy(); });
    addAction(tools, QStringLiteral("Colar"), QStringLiteral("Colar"), [this] { m_editor->paste(); });
    addAction(tools, QStringLiteral("Hiperlink"), QStringLiteral("Hiperlink"), [this] {
        if (const auto url = m_ctx.dialogs.link(this))
            m_editor->makeLink(*url);
    });
    tools->addSpacing(10);
    addAction(tools, QStringLiteral("1. Lista"), QStringLiteral("Lista numerada"),
              [this] { m_editor->toggleList(QTextListFormat::ListDecimal); });
    addAction(tools, QStringLiteral(u"• Lista"), QStringLiteral("Lista com marcadores"),
              [this] { m_editor->toggleList(QTextListFormat::ListDisc); });
    addAction(tools, QStringLiteral(u"« Recuo"), QStringLiteral("Diminuir recuo"),
              [this] { m_editor->indent(-1); });
    addAction(tools, QStringLiteral(u"Recuo »"), QStringLiteral("Aumentar recuo"),
              [this] { m_editor->indent(1); });
    addAction(tools, QStringLiteral("HR"), QStringLiteral("Criar Linha Horizontal"),
              [this] { m_editor->insertRule(); });
    addAction(tools, QStringLiteral("Imagem"), QStringLiteral("Inserir imagem"), [this] {
        const QString path = m_ctx.dialogs.openImage(this, LetterModels::pastaEmail(m_ctx.folder));
        if (!path.isEmpty())
            m_editor->insertPicture(path);
    });
    tools->addStretch();
    // Relies on the dialog's layout being the QVBoxLayout made in the constructor.
    static_cast<QBoxLayout*>(layout())->addLayout(tools);

    auto* format = new QWidget(this);
    auto* row = new QHBoxLayout(format);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Each style button runs an editor toggle and shows its caption in the font it applies, so "B"
    // is bold.
    const auto style = [this, row](const QString& caption, const QString& hint,
                                   void (LetterEditor::*toggle)(), void (QFont::*set)(bool)) {
        QAction* a = addAction(row, caption, hint, [this, toggle] { (m_editor->*toggle)(); });
        QFont f = font();
        (f.*set)(true);
        a->setFont(f);
    };
    style(QStringLiteral("B"), QStringLiteral("Negrito"), &LetterEditor::toggleBold, &QFont::setBold);
    style(QStringLiteral("I"), QStringLiteral(u"Itálico"), &LetterEditor::toggleItalic, &QFont::setItalic);
    style(QStringLiteral("U"), QStringLiteral("Sublinhado"), &LetterEditor::toggleUnderline,
          &QFont::setUnderline);
    addAction(row, QStringLiteral("Cor"), QStringLiteral("Selecione a cor para o Texto"), [this] {
        if (const auto c = m_ctx.dialogs.color(this))
            m_editor->setTextColor(*c);
    });
    row->addSpacing(8);
    addAction(row, QStringLiteral("Esquerda"), QStringLiteral(u"Alinhar à esquerda"),
              [this] { m_editor->setAlignment(Qt::AlignLeft); });
    addAction(row, QStringLiteral("Centro"), QStringLiteral("Centralizar"),
              [this] { m_editor->setAlignment(Qt::AlignHCenter); });
    addAction(row, QStringLiteral("Direita"), QStringLiteral(u"Alinhar à direita"),
              [this] { m_editor->setAlignment(Qt::AlignRight); });
    row->addSpacing(8);

    m_fonte = labelledCombo(format, row, QStringLiteral("Fonte:"));
    m_fonte->setMinimumContentsLength(14);
    m_tamanho = labelledCombo(format, row, QStringLiteral("Tamanho:"));
    for (const auto& [caption, size] : kSizes)
        m_tamanho->addItem(QString::fromUtf16(caption), size);
    m_variaveis = labelledCombo(format, row, QStringLiteral(u"Variáveis"));
    for (const Variavel& v : Placeholders::variaveisEmail())
        m_variaveis->addItem(v.entrada, v.texto);
    m_modelos = labelledCombo(format, row, QStringLiteral("Modelos"));
    m_modelos->setMinimumContentsLength(12);
    row->addStretch();
    static_cast<QBoxLayout*>(layout())->addWidget(format);

    connect(m_fonte, &QComboBox::activated, this,
            [this](int) { m_editor->setFontFamily(m_fonte->currentText()); });
    connect(m_tamanho, &QComboBox::activated, this,
            [this](int index) { m_editor->setHtmlSize(m_tamanho->itemData(index).toInt()); });
    connect(m_variaveis, &QComboBox::activated, this, [this](int index) {
        const QString texto = m_variaveis->itemData(index).toString();
        // The empty first entry does nothing.
        if (texto.isEmpty())
            return;
        // The placeholder goes to the clipboard as well as into the letter.
        QGuiApplication::clipboard()->setText(texto);
        m_editor->pasteAtCaret(texto);
    });
    connect(m_modelos, &QComboBox::activated, this, [this](int index) {
        // Model names were listed without ".html", so the suffix is added back here.
        carrega(LetterModels::pastaEmail(m_ctx.folder) + m_modelos->itemText(index) + u".html");
    });
}

QAction* TfrmEmail::addAction(QBoxLayout* row, const QString& caption, const QString& hint,
                              const std::function<void()>& run) {
    auto* action = new QAction(caption, this);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, run);
    // Kept so that action() can find a command by its caption.
    m_actions << action;
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // The caption is the control's name; the hint says what it does.
    button->setAccessibleName(caption);
    button->setAccessibleDescription(hint);
    row->addWidget(button);
    return action;
}

QAction* TfrmEmail::action(const QString& caption) const {
    for (QAction* a : m_actions) {
        // The first action with that caption wins; the result is nullptr when none matches.
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

void TfrmEmail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not reset the recipients or the letter.
    if (event->spontaneous())
        return;
    // The recipients are the ones ticked now: a reload of the list while the window is open
    // changes nothing here.
    m_destinatarios = m_ctx.selecionados();
    m_quantidade = m_ctx.quantidade();
    // A close asked for during an earlier send does not carry over.
    m_fechar = false;
    m_arquivo.clear();
    m_assunto->setText(QStringLiteral(u"Feliz Aniversário"));
    if (QDir(LetterModels::pastaEmail(m_ctx.folder)).exists())
        ListarModelos();
    const QString padrao = LetterModels::modeloPadrao(LetterModels::pastaEmail(m_ctx.folder), u".html"_qs);
    // The default letter replaces whatever the editor held; without one, the previous letter
    // stays.
    if (!padrao.isEmpty())
        carrega(padrao);
}

void TfrmEmail::reject() {
    // The walk must end before the window goes ("Parar" ends it); the window then closes.
    if (m_preparando || m_envio.enviando()) {
        m_fechar = true;
        return;
    }
    QDialog::reject();
}

void TfrmEmail::ListarModelos() {
    m_modelos->clear();
    m_modelos->addItems(LetterModels::listarModelos(LetterModels::pastaEmail(m_ctx.folder), u".html"_qs));
}

void TfrmEmail::carrega(const QString& path) {
    m_editor->loadLetter(path);
    // The path is remembered so that "Salvar" writes back to the same file.
    m_arquivo = path;
}

void TfrmEmail::Novo() {
    m_editor->loadBlank(LetterModels::pastaEmail(m_ctx.folder));
    m_nova = true;
    m_arquivo.clear();
}

void TfrmEmail::Abrir() {
    const QString path = m_ctx.dialogs.openFile(this, LetterModels::pastaEmail(m_ctx.folder),
                                                QStringLiteral(u"Páginas da WEB|*.htm;*.html;*.asp"));
    if (path.isEmpty())
        return;
    carrega(path);
    m_nova = false;
}

void TfrmEmail::Salvar() {
    // A new letter, or one without a file, goes through the save dialog.
    if (m_nova || m_arquivo.isEmpty()) {
        SalvarComo();
        return;
    }
    // Example: "carta" is saved as "carta.html", while "carta.htm" stays as it is.
    grava(LetterModels::comSufixo(m_arquivo, kHtmlSuffixes, u".html"_qs), QStringLiteral("Erro ao Salvar."));
    m_nova = false;
}

void TfrmEmail::SalvarComo() {
    const QString path =
        m_ctx.dialogs.saveFile(this, LetterModels::pastaEmail(m_ctx.folder),
                               QStringLiteral("Arquivos html|*.html|Arquivos htm|*.htm|Todos Arquivos|*.*"));
    if (path.isEmpty())
        return;
    const QString arquivo = LetterModels::comSufixo(path, kHtmlSuffixes, u".html"_qs);
    if (!LetterModels::podeGravar(m_ctx.prompt, path, arquivo))
        return;
    grava(arquivo, QStringLiteral("Erro ao Salvar como."));
    m_nova = false;
}

void TfrmEmail::grava(const QString& path, const QString& erro) {
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit, so a failed open or write stops the chain before
    // commit and leaves the old letter in place.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(LetterFile::encodeHtml(m_editor->documentHtml())) >= 0 && file.commit();
    if (ok)
        m_ctx.prompt.message(Prompt::Icon::Information, QStringLiteral("Salvar"),
                             QStringLiteral("Arquivo Salvo."));
    else
        m_ctx.prompt.message(Prompt::Icon::Error, QStringLiteral("Salvar"), erro);
    qCInfo(lcComposers) << "letter saved:" << ok;
    // Emitted whether or not the save succeeded.
    emit salvo();
}

void TfrmEmail::corpoPronto(const std::function<void(const QString&)>& done) {
    const QString html = LetterMarkup::upperCaseElementNames(m_editor->bodyHtml());
    // The body goes to the clipboard each time it is prepared, for sending as well as for export.
    QGuiApplication::clipboard()->setText(html);
    // The callback runs at once here, and its callers still guard it with a QPointer.
    done(html);
}

void TfrmEmail::ExportarHtml() {
    QPointer<TfrmEmail> self(this);
    corpoPronto([self](const QString& html) {
        if (!self)
            return;
        const QString recusa = LetterMarkup::recusaImagens(html);
        // The HTML is already on the clipboard; the warning only tells the user it will be
        // refused.
        if (!recusa.isEmpty())
            self->m_ctx.prompt.message(Prompt::Icon::Warning, QStringLiteral("Aviso"), recusa);
    });
}

void TfrmEmail::EnviarEmail() {
    // A second click during preparation or a walk is ignored.
    if (m_preparando || m_envio.enviando())
        return;
    if (m_assunto->text().isEmpty()) {
        m_ctx.prompt.message(Prompt::Icon::Warning, QStringLiteral("Aviso"),
                             QStringLiteral("Informe o assunto do email!"));
        m_assunto->setFocus();
        return;
    }
    ContaEmail conta;
    bool lida = false;
    // `lida` becomes true only when reading the account threw nothing; an error has already been
    // reported, and the send stops.
    runReportingErrors(m_ctx.prompt, [&] {
        conta = ComposerSettings::contaEmail(m_ctx.settingsFile(), m_ctx.leSenha);
        lida = true;
    });
    if (!lida)
        return;
    // The button stays disabled, and m_preparando stays set, until the callback below takes over.
    m_btnEnviar->setEnabled(false);
    m_preparando = true;
    QPointer<TfrmEmail> self(this);
    corpoPronto([self, conta](const QString& html) {
        if (!self)
            return;
        self->m_preparando = false;
        // Closed before the first message: nothing goes.
        if (self->m_fechar) {
            self->m_fechar = false;
            self->m_btnEnviar->setEnabled(true);
            // A slot connected to envioTerminado may destroy the window, which is why `self` is
            // checked again before closing.
            emit self->envioTerminado();
            if (self)
                self->reject();
            return;
        }
        runReportingErrors(self->m_ctx.prompt, [&] {
            self->m_envio.envia(self->m_destinatarios, self->m_quantidade,
                                LetterMarkup::imagePathsOnDisk(html, self->m_editor->url()),
                                self->m_assunto->text(), conta);
        });
        // Sending may let the event loop run, so the window may have gone in the meantime.
        if (!self)
            return;
        self->m_panel->esconde();
        self->m_btnEnviar->setEnabled(true);
        emit self->envioTerminado();
        // std::exchange clears the flag as it reads it, so a close asked for during the walk
        // closes the window exactly once.
        if (self && std::exchange(self->m_fechar, false))
            self->reject();
    });
}
