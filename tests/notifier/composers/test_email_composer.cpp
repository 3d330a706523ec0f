// The e-mail composer: showing, the bars' commands on the letter, models, placeholders at the caret,
// saving, exporting and sending through a recording channel.
#include "FakeChannels.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/text/AnsiCodec.h"
#include "notifier/composers/LetterEditor.h"
#include "notifier/composers/LetterFile.h"
#include "notifier/composers/LetterMarkup.h"
#include "notifier/composers/ProgressPanel.h"
#include "notifier/composers/TfrmEmail.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

class EmailComposer : public ::testing::Test {
protected:
    void SetUp() override {
        // The default letter is stored ANSI-encoded, so the accents in "Olá" and "Parabéns" only
        // come back right if loading decodes that encoding; the "Natal" model is plain ASCII and
        // needs no decoding.
        install.writeFile(u"Cartas/Email/Padrão.html"_qs,
                          Ansi::encode(u"<html><body><p>Olá, $$PRIM_NOME! Parabéns.</p></body></html>"_qs));
        install.writeFile(u"Cartas/Email/Natal.html"_qs, "<p>Feliz Natal</p>");
        // The last two context lambdas capture `this` and read `clientes` each time they are
        // called, so a change to the list after construction is visible to the composer on its
        // next call; the test at 257 clears the list to check that the composer keeps the
        // customers it read when it opened. The other lambda returns its argument unchanged.
        frm = std::make_unique<TfrmEmail>(
            ComposerContext{install.folder(), prompt, dialogs, [](const QString& s) { return s; },
                            [this] { return clientes; }, [this] { return int(clientes.size()); }},
            canal);
    }

    // Only the body element of the editor's letter, as the expected strings such as
    // "<body><p>…</p></body>" show; the html and head wrappers of the file are not part of it.
    QString body() { return frm->editor()->bodyHtml(); }

    // Puts the caret at `from`, selecting up to `to` when given.
    void select(int from, int to = -1) {
        // Positions count plain-text characters from the start of the letter. For example, in "Olá
        // querido cliente" select(4, 11) covers "querido": "Olá " takes positions 0 to 3, and the
        // seven letters of the word end at 11.
        QTextCursor cursor = frm->editor()->textCursor();
        cursor.setPosition(from);
        if (to >= 0)
            cursor.setPosition(to, QTextCursor::KeepAnchor);
        frm->editor()->setTextCursor(cursor);
    }

    // Puts `html` in place of the whole letter, as an edit.
    void replaceLetter(const QString& html) {
        // Inserting through a cursor over the whole document changes the content as an undoable
        // edit and leaves the document itself, including its url, in place; QTextDocument::setHtml
        // would instead reset the document and clear its undo stack.
        QTextCursor all(frm->editor()->document());
        all.select(QTextCursor::Document);
        all.insertHtml(html);
    }

    // Shows the window with the default letter.
    void showAndWait() {
        frm->show();
        // The editor's url is the default letter file; relative picture names such as "bolo.jpg"
        // in the tests at 257 and 669 are resolved against it.
        EXPECT_EQ(frm->editor()->url(), QUrl::fromLocalFile(install.path(u"Cartas/Email/Padrão.html"_qs)));
    }

    TempInstall install;
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    RecordingEmail canal;
    QList<Destinatario> clientes{{u"JOSE DA SILVA"_qs, u"12/05/1980"_qs, u"jose@x.com"_qs, {}},
                                 {u"ANA LIMA"_qs, u"13/12/1990"_qs, u"ana@x.com"_qs, {}}};
    std::unique_ptr<TfrmEmail> frm;
};

} // namespace

TEST_F(EmailComposer, ShowingLoadsTheDefaultLetterEditableWithItsAccents) {
    showAndWait();
    // Showing also fills the subject with a default; the send tests at 197 clear or replace it.
    EXPECT_EQ(frm->assunto()->text(), u"Feliz Aniversário"_qs);
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Padrão.html"_qs));
    EXPECT_TRUE(frm->novaCarta());
    // The models are the .html files in Cartas/Email, listed without their suffix and in sorted
    // order, so "Natal" comes before "Padrão".
    ASSERT_EQ(frm->modelos()->count(), 2);
    EXPECT_EQ(frm->modelos()->itemText(0), u"Natal"_qs);
    EXPECT_EQ(frm->modelos()->itemText(1), u"Padrão"_qs);
    EXPECT_GT(frm->fonte()->count(), 0);
    // Six sizes: EmailCommands maps the indexes 0 to 5 onto the HTML font sizes 1, 2, 3, 5, 6 and
    // 7.
    EXPECT_EQ(frm->tamanho()->count(), 6);
    EXPECT_EQ(body(), u"<body><p>Olá, $$PRIM_NOME! Parabéns.</p></body>"_qs);

    // Typed text lands in the letter.
    select(4);
    // keyClicks delivers the keys to the widget directly, but the editor is given focus anyway so
    // that the typing goes where a user's would.
    frm->editor()->setFocus();
    QTest::keyClicks(frm->editor(), u"querido"_qs);
    // Position 4 is just after the comma of "Olá," and before the space, so the typed word lands
    // between the two: "Olá,querido $$PRIM_NOME".
    EXPECT_TRUE(body().contains(u"Olá,querido $$PRIM_NOME"_qs)) << body().toStdString();

    // A model by its listed name.
    emit frm->modelos()->activated(0);
    // Choosing a model replaces the letter as a whole, typed text included, and makes that model's
    // file the open file.
    EXPECT_EQ(body(), u"<body><p>Feliz Natal</p></body>"_qs);
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Natal.html"_qs));
}

TEST_F(EmailComposer, VariaveisPastesThePlaceholderAtTheCaret) {
    showAndWait();
    select(3);
    // With the caret at 3, between "Olá" and the comma, entry 2 puts "$$NOME_COMPLETO" right
    // there.
    emit frm->variaveis()->activated(2);
    EXPECT_TRUE(body().contains(u"Olá$$NOME_COMPLETO, $$PRIM_NOME"_qs)) << body().toStdString();
    // The empty entry puts nothing.
    emit frm->variaveis()->activated(0);
    // The plain text is unchanged from the previous step: the empty entry at index 0 inserts
    // nothing.
    EXPECT_EQ(frm->editor()->toPlainText(), u"Olá$$NOME_COMPLETO, $$PRIM_NOME! Parabéns."_qs);
    // The placeholder is still on the clipboard after it is pasted, and the empty entry does not
    // overwrite it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"$$NOME_COMPLETO"_qs);
}

TEST_F(EmailComposer, SavingPaths) {
    // The spy counts "salvo" signals; below it goes up on a save that succeeds and on a failed
    // one, but neither on a cancelled dialog nor on a "Não" to overwriting.
    QSignalSpy saved(frm.get(), &TfrmEmail::salvo);
    showAndWait();
    // A new letter: "Salvar" asks for a name; cancelling does nothing.
    frm->action(u"Salvar"_qs)->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty());
    ASSERT_EQ(dialogs.asked.size(), 1);
    // Each dialog is recorded as its kind, the folder it starts in and its filter, in the
    // pipe-separated "description|pattern" form.
    EXPECT_EQ(dialogs.asked[0], u"save "_qs + install.path(u"Cartas/Email/"_qs) +
                                    u" Arquivos html|*.html|Arquivos htm|*.htm|Todos Arquivos|*.*");

    // Each dialog takes the next entry of dialogs.files. The name is given without a suffix and is
    // saved as "carta.html", as the read on the next lines shows.
    dialogs.files = {install.path(u"Cartas/Email/carta"_qs)};
    frm->action(u"Salvar"_qs)->trigger();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"Salvar"_qs);
    EXPECT_EQ(prompt.shown[0].text, u"Arquivo Salvo."_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Information);
    const QByteArray written = install.readFile(u"Cartas/Email/carta.html"_qs);
    // Saving writes a utf-8 meta charset into the file, while the letter as loaded was
    // ANSI-encoded.
    EXPECT_TRUE(written.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(written.contains(u"Olá, $$PRIM_NOME! Parabéns."_qs.toUtf8()));
    EXPECT_FALSE(frm->novaCarta());
    // "Salvar como" leaves the open file as it was: "Salvar" now writes the default letter.
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Padrão.html"_qs));
    // The letter is no longer new, so "Salvar" asks no dialog and writes straight to the open
    // file, which is still the default letter.
    frm->action(u"Salvar"_qs)->trigger();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(install.readFile(u"Cartas/Email/Padrão.html"_qs).contains("<meta charset=\"utf-8\">"));

    // The saved letter opens again the same, accents included.
    dialogs.files = {install.path(u"Cartas/Email/carta.html"_qs)};
    // "Abrir" takes the next dialog entry, reads it and makes it the open file.
    frm->action(u"Abrir"_qs)->trigger();
    EXPECT_TRUE(body().contains(u"Olá, $$PRIM_NOME! Parabéns."_qs));
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/carta.html"_qs));

    // A folder that does not exist.
    prompt.shown.clear();
    dialogs.files = {install.path(u"sumiu/carta.htm"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    // The save failed, yet "salvo" is still emitted, and the message is shown as an error.
    ASSERT_EQ(saved.size(), 3);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Erro ao Salvar como."_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);

    // A name whose suffix the composer adds may name a file that exists: it asks first ("Não").
    const QByteArray before = install.readFile(u"Cartas/Email/carta.html"_qs);
    dialogs.files = {install.path(u"Cartas/Email/carta"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    ASSERT_EQ(prompt.shown.size(), 2);
    // The question has "Não" preselected; the scripted prompt answers it that way, so nothing is
    // written and no "salvo" follows.
    EXPECT_TRUE(prompt.shown[1].question);
    EXPECT_EQ(prompt.shown[1].preselected, Prompt::Answer::No);
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(install.readFile(u"Cartas/Email/carta.html"_qs), before);
}

TEST_F(EmailComposer, ExportAndSendRefuseTwoPicturesOrAPng) {
    showAndWait();
    // The two refusal messages, kept once and compared with the prompts below.
    const QString two = QStringLiteral(u"Não é possível inserir mais de uma imagem!");
    const QString jpg = QStringLiteral(u"Para exportação html é permitido apenas imagem com extensão .jpg!");
    replaceLetter(u"<p>a<img src=\"a.jpg\"><img src=\"b.jpg\"></p>"_qs);
    // Exporting a letter with two pictures shows the warning titled "Aviso"; the clipboard check
    // below shows that the body is still placed on the clipboard, with the element names
    // upper-cased and the img elements written as "<IMG … />".
    frm->action(u"Exportar html"_qs)->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, two);
    EXPECT_EQ(prompt.shown[0].title, u"Aviso"_qs);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u">a<IMG src=\"a.jpg\" /><IMG"_qs))
        << QGuiApplication::clipboard()->text().toStdString();

    // "envioTerminado" is emitted even when the letter is refused before any message is sent, so
    // each click is counted by the spy.
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 1);
    // A single picture still counts as refused when its name does not end in ".jpg"; the
    // upper-case name here is one example.
    replaceLetter(u"<p><img src=\"/f/FOTO.png\"></p>"_qs);
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 2);
    // Prompt 1 is the two-pictures refusal of the first send and prompt 2 the ".jpg" refusal;
    // neither send reached the channel.
    ASSERT_EQ(prompt.shown.size(), 3);
    EXPECT_EQ(prompt.shown[1].text, two);
    EXPECT_EQ(prompt.shown[2].text, jpg);
    EXPECT_TRUE(canal.sent.isEmpty());
}

TEST_F(EmailComposer, SendFillsEachLetterAndHandsThePictureByItsPath) {
    showAndWait();
    frm->assunto()->clear();
    // A send with an empty subject stops before the walk, with only this message.
    frm->btnEnviar()->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Informe o assunto do email!"_qs);
    EXPECT_TRUE(canal.sent.isEmpty());

    prompt.shown.clear();
    frm->assunto()->setText(u"Parabéns"_qs);
    const QString foto = install.path(u"fotos/bolo de festa.jpg"_qs);
    // The picture file is written with a few bytes of content before the "Imagem" command chooses
    // it.
    install.writeFile(u"fotos/bolo de festa.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    dialogs.files = {foto};
    // The caret goes to the end of the plain text, so the picture is put after "Parabéns.".
    select(int(frm->editor()->toPlainText().size()));
    frm->action(u"Imagem"_qs)->trigger();
    ASSERT_TRUE(body().contains(u"<img"_qs));

    QStringList panel;
    // The channel calls afterSend once for each message, so this records the panel caption as it
    // reads while message 1 and then message 2 go out.
    canal.afterSend = [&] { panel << frm->progresso()->caption()->text(); };
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 1);
    ASSERT_EQ(canal.sent.size(), 2);
    EXPECT_EQ(panel, (QStringList{u"Enviando: 1 / 2"_qs, u"Enviando: 2 / 2"_qs}));
    // Each message gets the customer's first name in place of $$PRIM_NOME ("JOSE DA SILVA" gives
    // "JOSE") and the picture by its local path as written, spaces included, with no file url and
    // no escaping.
    EXPECT_TRUE(canal.sent[0].corpo.contains(u"Olá, JOSE! Parabéns.<IMG src=\""_qs + foto + u'"'))
        << canal.sent[0].corpo.toStdString();
    EXPECT_TRUE(canal.sent[1].corpo.contains(u"Olá, ANA!"_qs));
    EXPECT_EQ(canal.sent[1].destinatario, u"ana@x.com"_qs);
    EXPECT_EQ(canal.sent[1].assunto, u"Parabéns"_qs);
    // After the walk the progress panel is hidden and a closing message is shown.
    EXPECT_FALSE(frm->progresso()->isVisible());
    EXPECT_EQ(prompt.shown.last().text, u"Email(s) enviado(s)!"_qs);
    // The letter on disk keeps what the editor wrote.
    EXPECT_TRUE(body().contains(u"src=\"file:///"_qs));

    // "Parar" on the panel ends the walk after the message on its way.
    canal.sent.clear();
    // Clicking "Parar" inside afterSend stops the walk once the current message has gone: 1 of the
    // 2 customers is sent, the message counts it, and "Enviar" is enabled again.
    canal.afterSend = [&] { frm->progresso()->parar()->click(); };
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(canal.sent.size(), 1);
    EXPECT_EQ(prompt.shown.last().text, u"Envio interrompido: 1 de 2 email(s) enviado(s)."_qs);
    EXPECT_TRUE(frm->btnEnviar()->isEnabled());
}

TEST_F(EmailComposer, ALetterNeitherRunsScriptsNorLoadsFromTheNetwork) {
    // This letter has a refresh meta, a script and a picture on the network; the assertions show
    // that loading runs the script and the refresh no more than it fetches the picture.
    install.writeFile(u"Cartas/Email/Padrão.html"_qs,
                      "<html><head><meta http-equiv=\"refresh\" content=\"0;url=https://example.invalid/\">"
                      "</head><body><p id=\"p\">x</p><img src=\"https://example.invalid/a.jpg\">"
                      "<script>document.getElementById('p').textContent = 'ran'</script></body></html>");
    showAndWait();
    // The script has not changed "x", and its source is not letter text; U+FFFC is the object
    // character that Qt's rich text puts in place of the picture.
    EXPECT_EQ(frm->editor()->toPlainText().trimmed(), u"x\uFFFC"_qs);
    // Laying the document out makes it ask for the picture resources it draws, so the following
    // check would see a picture had one been fetched from the network.
    frm->editor()->document()->documentLayout()->documentSize();
    EXPECT_TRUE(frm->editor()
                    ->document()
                    ->resource(QTextDocument::ImageResource, QUrl(u"https://example.invalid/a.jpg"_qs))
                    .value<QImage>()
                    .isNull());
    // The refresh meta has not moved the editor away from the letter file.
    EXPECT_EQ(frm->editor()->url(), QUrl::fromLocalFile(install.path(u"Cartas/Email/Padrão.html"_qs)));
}

TEST_F(EmailComposer, APictureOfTheLettersFolderGoesToTheCustomersTickedWhenItOpened) {
    // The picture is named relative to the letters folder, the folder the default letter lives in.
    install.writeFile(
        u"Cartas/Email/Padrão.html"_qs,
        u"<html><body><p>Olá, $$PRIM_NOME!</p><img src=\"bolo.jpg\"></body></html>"_qs.toUtf8());
    install.writeFile(u"Cartas/Email/bolo.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    showAndWait();
    // The list is read again meanwhile: the composer keeps the customers it opened with.
    clientes.clear();
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 1);
    ASSERT_EQ(canal.sent.size(), 2);
    EXPECT_EQ(canal.sent[1].destinatario, u"ana@x.com"_qs);
    // A relative picture goes out as the absolute path of the file in the letters folder.
    EXPECT_TRUE(
        canal.sent[0].corpo.contains(u"<IMG src=\""_qs + install.path(u"Cartas/Email/bolo.jpg"_qs) + u'"'))
        << canal.sent[0].corpo.toStdString();
    EXPECT_EQ(prompt.shown.last().text, u"Email(s) enviado(s)!"_qs);
}

TEST_F(EmailComposer, ClosesWhenAskedOnceTheWalkHasEnded) {
    showAndWait();
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    // Asked while the closing message is up.
    prompt.whileShown = [this](const ScriptedPrompt::Shown& shown) {
        if (shown.text == u"Email(s) enviado(s)!")
            frm->close();
    };
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(frm->isVisible());

    // Asked during the walk: the walk goes on to its end, then the window closes.
    prompt.whileShown = nullptr;
    canal.sent.clear();
    // The window is shown again, reloading the default letter, before the second walk.
    showAndWait();
    canal.afterSend = [this] { frm->close(); };
    frm->btnEnviar()->click();
    ASSERT_EQ(ended.size(), 2);
    // A close asked for during the walk does not cut it short: both messages still go, and only
    // then is the window hidden.
    EXPECT_EQ(canal.sent.size(), 2);
    EXPECT_FALSE(frm->isVisible());
}

namespace {

bool hasFamily(const QTextCharFormat& format, const QString& family) {
    // A format may name its font either as the font's single family or within its list of
    // families; either counts as a match.
    return format.font().family() == family || format.font().families().contains(family);
}

// The format of the first character of `text` in `doc`.
QTextCharFormat formatOf(QTextDocument* doc, const QString& text) {
    const QTextCursor found = doc->find(text);
    if (found.isNull())
        return {};
    QTextCursor at(doc);
    // QTextCursor::charFormat gives the format of the character just before the cursor, so one
    // past the match's start yields the first character of the text. An absent text yields a
    // default format, on which the checks fail instead of crashing.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QTextBlock blockOf(QTextDocument* doc, const QString& text) {
    const QTextCursor found = doc->find(text);
    // An invalid block when the text is not in the document.
    return found.isNull() ? QTextBlock() : doc->findBlock(found.selectionStart());
}

// The name of the letter's picture, empty without one.
QString pictureName(QTextDocument* doc) {
    // Walks every fragment of every block and stops at the first image, so with more than one
    // picture only the first name is returned; for an image format the name is its source.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                return it.fragment().charFormat().toImageFormat().name();
        }
    }
    return {};
}

bool hasRule(QTextDocument* doc) {
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Qt's rich text keeps an <hr> as a block carrying this property, so any such block counts
        // as a rule.
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            return true;
    }
    return false;
}

// One command of the bars, given on the word "querido" of the first paragraph, and what it made.
struct Command {
    const char* name;
    std::function<void()> apply;
    std::function<void(QTextDocument*)> check;
};

} // namespace

class EmailCommands : public EmailComposer {
protected:
    void SetUp() override {
        EmailComposer::SetUp();
        // Rewritten after the base SetUp has already built the composer; this works because the
        // default letter is only read when the window is shown.
        install.writeFile(u"Cartas/Email/Padrão.html"_qs,
                          u"<html><body><p>Olá querido cliente</p><p>Até logo</p></body></html>"_qs.toUtf8());
        foto = install.path(u"fotos/bolo.jpg"_qs);
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        // QImage::save does not create folders, so the "fotos" folder has to exist first; the
        // empty file is written into that folder before the save.
        install.writeFile(u"fotos/x"_qs, {});
        picture.save(foto, "JPG");
    }

    void trigger(const QString& caption) {
        QAction* action = frm->action(caption);
        // A failed ASSERT returns from this helper only; the test goes on and the failure is
        // reported.
        ASSERT_NE(action, nullptr) << caption.toStdString();
        action->trigger();
    }
    void choose(QComboBox* combo, int index) {
        // setCurrentIndex does not emit activated, which QComboBox emits only for a user's choice,
        // so the signal is emitted by hand as the composer listens for it.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    QList<Command> commands() {
        // Wraps an action so that it runs with "querido" selected (positions 4 to 11 of "Olá
        // querido cliente").
        const auto word = [this](const std::function<void()>& then) {
            return [this, then] {
                select(4, 11);
                then();
            };
        };
        const auto at = [](QTextDocument* doc) { return formatOf(doc, u"querido"_qs); };
        const auto block = [](QTextDocument* doc) { return blockOf(doc, u"querido"_qs); };
        QList<Command> list = {
            {"B", word([this] { trigger(u"B"_qs); }),
             [at](QTextDocument* d) { EXPECT_EQ(at(d).fontWeight(), QFont::Bold); }},
            {"I", word([this] { trigger(u"I"_qs); }),
             [at](QTextDocument* d) { EXPECT_TRUE(at(d).fontItalic()); }},
            {"U", word([this] { trigger(u"U"_qs); }),
             [at](QTextDocument* d) { EXPECT_TRUE(at(d).fontUnderline()); }},
            {"B twice", word([this] {
                 trigger(u"B"_qs);
                 trigger(u"B"_qs);
             }),
             [at](QTextDocument* d) { EXPECT_LE(at(d).fontWeight(), QFont::Normal); }},
            {"Cor", word([this] {
                 dialogs.colour = QColor(0xC0, 0x10, 0x20);
                 trigger(u"Cor"_qs);
             }),
             [at](QTextDocument* d) { EXPECT_EQ(at(d).foreground().color(), QColor(0xC0, 0x10, 0x20)); }},
            {"Fonte:", word([this] { choose(frm->fonte(), frm->fonte()->count() - 1); }),
             [this, at](QTextDocument* d) {
                 EXPECT_TRUE(hasFamily(at(d), frm->fonte()->itemText(frm->fonte()->count() - 1)));
             }},
            {"Recortar", word([this] { trigger(u"Recortar"_qs); }),
             [](QTextDocument* d) {
                 // Cutting the word leaves both spaces around it: "Olá  cliente".
                 EXPECT_EQ(d->begin().text(), u"Olá  cliente"_qs);
                 EXPECT_EQ(QGuiApplication::clipboard()->text(), u"querido"_qs);
             }},
            {"Copiar", word([this] { trigger(u"Copiar"_qs); }),
             [](QTextDocument* d) {
                 EXPECT_EQ(d->begin().text(), u"Olá querido cliente"_qs);
                 EXPECT_EQ(QGuiApplication::clipboard()->text(), u"querido"_qs);
             }},
            {"Colar", word([this] {
                 QGuiApplication::clipboard()->setText(u"prezado"_qs);
                 trigger(u"Colar"_qs);
             }),
             [](QTextDocument* d) { EXPECT_EQ(d->begin().text(), u"Olá prezado cliente"_qs); }},
            {"Hiperlink", word([this] {
                 dialogs.url = u"https://loja.example/ofertas?a=1&b=2"_qs;
                 trigger(u"Hiperlink"_qs);
             }),
             [at](QTextDocument* d) {
                 EXPECT_TRUE(at(d).isAnchor());
                 EXPECT_EQ(at(d).anchorHref(), u"https://loja.example/ofertas?a=1&b=2"_qs);
                 // The link covers only the selected word, not the text after it.
                 EXPECT_FALSE(formatOf(d, u"cliente"_qs).isAnchor());
             }},
            {"Hiperlink without a selection",
             [this] {
                 // With no selection the URL itself is inserted at the caret as the text of the
                 // link, and the word after the caret stays unlinked.
                 select(4);
                 dialogs.url = u"https://loja.example/"_qs;
                 trigger(u"Hiperlink"_qs);
             },
             [](QTextDocument* d) {
                 EXPECT_EQ(formatOf(d, u"loja.example"_qs).anchorHref(), u"https://loja.example/"_qs);
                 EXPECT_FALSE(formatOf(d, u"querido"_qs).isAnchor());
             }},
            {"1. Lista", word([this] { trigger(u"1. Lista"_qs); }),
             [block](QTextDocument* d) {
                 ASSERT_NE(block(d).textList(), nullptr);
                 EXPECT_EQ(block(d).textList()->format().style(), QTextListFormat::ListDecimal);
                 // Only the paragraph holding the selection becomes a list item; "Até logo" stays
                 // outside the list.
                 EXPECT_EQ(blockOf(d, u"logo"_qs).textList(), nullptr);
             }},
            {"• Lista", word([this] { trigger(u"• Lista"_qs); }),
             [block](QTextDocument* d) {
                 ASSERT_NE(block(d).textList(), nullptr);
                 EXPECT_EQ(block(d).textList()->format().style(), QTextListFormat::ListDisc);
             }},
            {"• Lista twice", word([this] {
                 // The same list command a second time takes the paragraph out of the list again.
                 trigger(u"• Lista"_qs);
                 trigger(u"• Lista"_qs);
             }),
             [block](QTextDocument* d) { EXPECT_EQ(block(d).textList(), nullptr); }},
            {"Recuo » twice", word([this] {
                 trigger(u"Recuo »"_qs);
                 trigger(u"Recuo »"_qs);
             }),
             [block](QTextDocument* d) {
                 // Each "Recuo »" adds 40 to the left margin: two steps give 80, on the selected
                 // paragraph only.
                 EXPECT_EQ(block(d).blockFormat().leftMargin(), 80);
                 EXPECT_EQ(blockOf(d, u"logo"_qs).blockFormat().leftMargin(), 0);
             }},
            {"Recuo » then « Recuo twice", word([this] {
                 trigger(u"Recuo »"_qs);
                 trigger(u"« Recuo"_qs);
                 // The margin stops at 0: a second "« Recuo" does not take it below zero.
                 trigger(u"« Recuo"_qs);
             }),
             [block](QTextDocument* d) { EXPECT_EQ(block(d).blockFormat().leftMargin(), 0); }},
            {"HR", word([this] { trigger(u"HR"_qs); }), [](QTextDocument* d) { EXPECT_TRUE(hasRule(d)); }},
            {"Imagem",
             [this] {
                 select(4);
                 dialogs.files = {foto};
                 trigger(u"Imagem"_qs);
             },
             [this](QTextDocument* d) {
                 // The picture's name may be a file url or a plain path; both are reduced to a
                 // path and compared with the file chosen.
                 const QString name = pictureName(d);
                 const QUrl url(name);
                 EXPECT_EQ(url.isLocalFile() ? url.toLocalFile() : name, foto);
                 // The picture takes a single character, U+FFFC, at the caret, position 4.
                 EXPECT_EQ(d->begin().text(), u"Olá \uFFFCquerido cliente"_qs);
             }},
            {"Esquerda", word([this] {
                 // Right alignment is set first, so the check shows that "Esquerda" sets left
                 // alignment and does not merely leave the default.
                 trigger(u"Direita"_qs);
                 trigger(u"Esquerda"_qs);
             }),
             [block](QTextDocument* d) { EXPECT_TRUE(block(d).blockFormat().alignment() & Qt::AlignLeft); }},
            {"Centro", word([this] { trigger(u"Centro"_qs); }),
             [block](QTextDocument* d) {
                 EXPECT_TRUE(block(d).blockFormat().alignment() & Qt::AlignHCenter);
                 EXPECT_FALSE(blockOf(d, u"logo"_qs).blockFormat().alignment() & Qt::AlignHCenter);
             }},
            {"Direita", word([this] { trigger(u"Direita"_qs); }),
             [block](QTextDocument* d) { EXPECT_TRUE(block(d).blockFormat().alignment() & Qt::AlignRight); }},
        };
        // One command per size entry: index i maps to the HTML size at position i of {1, 2, 3, 5,
        // 6, 7}, so for example index 3 is size 5; there is no entry for size 4.
        for (int i = 0; i < 6; ++i) {
            list.append(
                {"Tamanho:", word([this, i] { choose(frm->tamanho(), i); }), [this, at, i](QTextDocument* d) {
                     const int html = QList<int>{1, 2, 3, 5, 6, 7}[i];
                     EXPECT_DOUBLE_EQ(at(d).fontPointSize(), frm->editor()->pointSizeForHtml(html))
                         << "size " << html;
                 }});
        }
        return list;
    }

    QString foto;
};

TEST_F(EmailCommands, EachCommandOfTheBarsChangesTheLetter) {
    showAndWait();
    const QString loaded = body();
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        // Choosing "Padrão" again reloads the letter before each command, and the assertion checks
        // that the reload gives exactly the letter first loaded, so no command sees another's
        // changes.
        emit frm->modelos()->activated(frm->modelos()->findText(u"Padrão"_qs));
        ASSERT_EQ(body(), loaded);
        command.apply();
        command.check(frm->editor()->document());
    }
}

TEST_F(EmailCommands, SizesFollowTheFontElementAndCancelledDialogsChangeNothing) {
    // "Tamanho:" gives what <font size> gives in Qt's rich text.
    QTextDocument font;
    // A separate document with the editor's default font shows what <font size> gives in Qt's rich
    // text, to compare with the composer's own sizes.
    font.setDefaultFont(frm->editor()->document()->defaultFont());
    for (int size : {1, 2, 3, 5, 6, 7}) {
        font.setHtml(u"<font size=\"%1\">x</font>"_qs.arg(size));
        QTextCursor x(&font);
        // The cursor moves after the "x", so charFormat reads that character's format; QFontInfo
        // gives the point size actually resolved, within 0.6 of the composer's size.
        x.movePosition(QTextCursor::NextCharacter);
        EXPECT_NEAR(QFontInfo(x.charFormat().font()).pointSizeF(), frm->editor()->pointSizeForHtml(size), 0.6)
            << size;
    }

    showAndWait();
    select(4, 11);
    // An empty colour and url make those scripted dialogs return nothing, as a cancel does, and
    // dialogs.files is empty as well, so the image dialog gives nothing.
    dialogs.colour.reset();
    dialogs.url.reset();
    trigger(u"Cor"_qs);
    trigger(u"Hiperlink"_qs);
    trigger(u"Imagem"_qs);
    EXPECT_FALSE(frm->editor()->edited());
    // Only the image dialog is recorded, with the letters folder as its start; the colour and link
    // dialogs are not recorded in `asked`.
    EXPECT_EQ(dialogs.asked, QStringList{u"image "_qs + install.path(u"Cartas/Email/"_qs)});
}

TEST_F(EmailCommands, TheSentLetterKeepsEachFormatWithoutTheEditorsMarkers) {
    showAndWait();
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        emit frm->modelos()->activated(frm->modelos()->findText(u"Padrão"_qs));
        command.apply();
        // The clipboard is kept and put back after sending so that the checks that read it, for
        // "Recortar" and "Copiar", see what the command put there whatever the send did to it.
        const QString clipboard = QGuiApplication::clipboard()->text();
        canal.sent.clear();
        frm->btnEnviar()->click();
        // The walk sends to both customers; message 0 is then checked.
        ASSERT_EQ(canal.sent.size(), 2);
        QGuiApplication::clipboard()->setText(clipboard);
        const QString sent = canal.sent[0].corpo;
        // The sent body is the body element alone, in upper case, without the "qrichtext" meta or
        // the "-qt-" styles that Qt's rich text writes.
        EXPECT_TRUE(sent.startsWith(u"<BODY"_qs) && sent.endsWith(u"</BODY>"_qs)) << sent.toStdString();
        EXPECT_FALSE(sent.contains(u"qrichtext"_qs)) << sent.toStdString();
        EXPECT_FALSE(sent.contains(u"-qt-"_qs)) << sent.toStdString();
        QTextDocument back;
        // Reading the sent HTML back into a fresh document lets the same check show that the
        // format survived the trip.
        back.setHtml(sent);
        command.check(&back);
    }
}

TEST_F(EmailComposer, ALetterNotEditedGoesExactlyAsItWasLoaded) {
    const QString body =
        u"<body class=\"carta\" style=\"background:#fee\">\r\n<div style=\"display:flex;gap:8px\">"
        u"<span data-x=\"1\" style=\"color:#123456; letter-spacing:2px\">Olá $$PRIM_NOME</span><svg "
        u"width=\"10\">"
        u"<circle r=\"4\"/></svg></div><!-- nota -->\r\n</body>"_qs;
    const QString document =
        u"<!DOCTYPE html>\r\n<html><head><title>Carta</title><style>p { margin: 0 }</style>"
        u"</head>"_qs +
        body + u"</html>\r\n";
    install.writeFile(u"Cartas/Email/Padrão.html"_qs, Ansi::encode(document));
    showAndWait();
    // An unedited letter goes out as its body exactly as loaded (classes, flex styles, data
    // attributes, svg and comments included), with only the element names changed to upper case.
    const QString expected = LetterMarkup::upperCaseElementNames(body);

    frm->action(u"Exportar html"_qs)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    frm->btnEnviar()->click();
    ASSERT_EQ(canal.sent.size(), 2);
    // Sending replaces the placeholder and nothing else.
    EXPECT_EQ(canal.sent[0].corpo, QString(expected).replace(u"$$PRIM_NOME"_qs, u"JOSE"_qs));
    dialogs.files = {install.path(u"Cartas/Email/copia.html"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    // "Salvar como" writes the whole file as loaded, head included, encoded by
    // LetterFile::encodeHtml.
    EXPECT_EQ(install.readFile(u"Cartas/Email/copia.html"_qs), LetterFile::encodeHtml(document));

    // Once edited, the editor's HTML goes: what Qt's rich text keeps.
    select(0);
    // Once a key is typed the letter counts as edited, and from then on what is exported and sent
    // comes from the editor's HTML.
    QTest::keyClicks(frm->editor(), u"x"_qs);
    canal.sent.clear();
    frm->btnEnviar()->click();
    ASSERT_EQ(canal.sent.size(), 2);
    const QString sent = canal.sent[0].corpo;
    // Qt's rich text keeps the span with its colour but drops letter-spacing and the data
    // attribute, and drops the svg altogether.
    EXPECT_TRUE(sent.contains(u">x<SPAN style=\"color:#123456;\">Olá JOSE</SPAN>"_qs)) << sent.toStdString();
    EXPECT_FALSE(sent.contains(u"<SVG"_qs));
    EXPECT_FALSE(sent.contains(u"-qt-"_qs) || sent.contains(u"qrichtext"_qs));
    // The letter saved keeps its head.
    dialogs.files = {install.path(u"Cartas/Email/copia.html"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    const QString saved = QString::fromUtf8(install.readFile(u"Cartas/Email/copia.html"_qs));
    // The saved file still carries the head of the loaded letter, while its body comes from the
    // edited letter with the placeholder still in place.
    EXPECT_TRUE(saved.contains(u"<title>Carta</title><style>p { margin: 0 }</style>"_qs))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(u">x<span style=\"color:#123456;\">Olá $$PRIM_NOME</span>"_qs));
}

TEST_F(EmailCommands, ASavedLetterOpensAgainTheSame) {
    showAndWait();
    select(4, 11);
    trigger(u"B"_qs);
    dialogs.colour = QColor(0x00, 0x80, 0x40);
    trigger(u"Cor"_qs);
    // Index 5 is HTML size 7, as the check at 633 expects.
    choose(frm->tamanho(), 5);
    trigger(u"Centro"_qs);
    // In the plain text "Olá querido cliente", then the paragraph separator at 19 and "Até logo",
    // positions 24 to 28 cover "logo".
    select(24, 28);
    dialogs.url = u"https://loja.example/"_qs;
    trigger(u"Hiperlink"_qs);
    // The caret goes to the end of the letter, so the list, the indent, the picture and the rule
    // all apply at the end of the "Até logo" paragraph.
    select(int(frm->editor()->toPlainText().size()));
    trigger(u"1. Lista"_qs);
    trigger(u"Recuo »"_qs);
    dialogs.files = {foto};
    trigger(u"Imagem"_qs);
    trigger(u"HR"_qs);
    const QString before = frm->editor()->bodyHtml();

    // Two dialog entries, taken in order: "volta", which the save completes with ".html", and then
    // "volta.html" for "Abrir".
    dialogs.files = {install.path(u"Cartas/Email/volta"_qs), install.path(u"Cartas/Email/volta.html"_qs)};
    trigger(u"Salvar como"_qs);
    trigger(u"Abrir"_qs);
    ASSERT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/volta.html"_qs));
    EXPECT_EQ(frm->editor()->bodyHtml(), before);
    // Qt's rich text reads the letter back to the same formats: its own HTML of it is the same again.
    EXPECT_EQ(LetterMarkup::editorBody(frm->editor()->toHtml()), before);
    QTextDocument* d = frm->editor()->document();
    const QTextCharFormat word = formatOf(d, u"querido"_qs);
    EXPECT_EQ(word.fontWeight(), QFont::Bold);
    EXPECT_EQ(word.foreground().color(), QColor(0x00, 0x80, 0x40));
    EXPECT_DOUBLE_EQ(word.fontPointSize(), frm->editor()->pointSizeForHtml(7));
    EXPECT_TRUE(blockOf(d, u"querido"_qs).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(formatOf(d, u"logo"_qs).anchorHref(), u"https://loja.example/"_qs);
    ASSERT_NE(blockOf(d, u"logo"_qs).textList(), nullptr);
    // A single "Recuo »" on the list paragraph gives it a margin of 40.
    EXPECT_EQ(blockOf(d, u"logo"_qs).blockFormat().leftMargin(), 40);
    // After the save and the reopen, the picture is named by the file url of the chosen file.
    EXPECT_EQ(pictureName(d), QUrl::fromLocalFile(foto).toString());
    EXPECT_TRUE(hasRule(d));
}

namespace {

// The checks of a letter written elsewhere, as Qt's rich text has it.
void expectBrowserFormatting(QTextDocument* d) {
    // The title paragraph's <font> gives it the face, the colour and a size larger than the body
    // text ("negrito").
    const QTextCharFormat title = formatOf(d, u"Feliz"_qs);
    EXPECT_TRUE(hasFamily(title, u"Georgia"_qs));
    EXPECT_EQ(title.foreground().color(), QColor(u"#0000ff"_qs));
    EXPECT_GT(QFontInfo(title.font()).pointSizeF(),
              QFontInfo(formatOf(d, u"negrito"_qs).font()).pointSizeF());
    EXPECT_TRUE(blockOf(d, u"Feliz"_qs).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(blockOf(d, u"negrito"_qs).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(formatOf(d, u"negrito"_qs).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(d, u"itálico"_qs).fontItalic());
    EXPECT_TRUE(formatOf(d, u"sublinhado"_qs).fontUnderline());
    ASSERT_NE(blockOf(d, u"segundo"_qs).textList(), nullptr);
    EXPECT_EQ(blockOf(d, u"segundo"_qs).textList()->format().style(), QTextListFormat::ListDecimal);
    ASSERT_NE(blockOf(d, u"marcador"_qs).textList(), nullptr);
    EXPECT_EQ(blockOf(d, u"marcador"_qs).textList()->format().style(), QTextListFormat::ListDisc);
    // The blockquote's left margin of 40px becomes a block margin of at least 40.
    EXPECT_GE(blockOf(d, u"citação"_qs).blockFormat().leftMargin(), 40);
    EXPECT_TRUE(hasRule(d));
    // The cell text lies inside a table of the document.
    EXPECT_NE(d->find(u"célula"_qs).currentTable(), nullptr);
    EXPECT_EQ(formatOf(d, u"nossa"_qs).anchorHref(), u"https://loja.example/"_qs);
    // The relative picture name is kept as written.
    EXPECT_EQ(pictureName(d), u"bolo.jpg"_qs);
}

} // namespace

TEST_F(EmailComposer, LettersWrittenElsewhereOpenWithTheirFormatting) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    install.writeFile(u"Cartas/Email/x"_qs, {});
    // Saved next to the default letter, so that the relative "bolo.jpg" of the letter below finds
    // it.
    ASSERT_TRUE(picture.save(install.path(u"Cartas/Email/bolo.jpg"_qs), "JPG"));
    // As a browser's editor writes a letter.
    install.writeFile(
        u"Cartas/Email/Padrão.html"_qs,
        u"<html><head><meta charset=\"utf-8\"></head><body>\n"
        u"<p style=\"text-align: center;\"><font face=\"Georgia\" size=\"5\" color=\"#0000ff\">Feliz dia, "
        u"$$PRIM_NOME!</font></p>\n"
        u"<div style=\"text-align: center;\"><b>negrito</b> <i>itálico</i> <u>sublinhado</u></div>\n"
        u"<ol><li>primeiro</li><li>segundo</li></ol><ul><li>marcador</li></ul>\n"
        u"<blockquote style=\"margin: 0 0 0 40px; border: none; padding: 0px;\">citação</blockquote><hr>\n"
        u"<table border=\"1\"><tbody><tr><td>célula</td><td>outra</td></tr></tbody></table>\n"
        u"<p><a href=\"https://loja.example/\">nossa loja</a></p><p><img src=\"bolo.jpg\"></p>\n"
        u"</body></html>"_qs.toUtf8());
    showAndWait();
    expectBrowserFormatting(frm->editor()->document());
    // Forcing the layout makes the document load the picture; its 20×10 size shows that "bolo.jpg"
    // was resolved against the letter's folder.
    frm->editor()->document()->documentLayout()->documentSize();
    EXPECT_EQ(frm->editor()
                  ->document()
                  ->resource(QTextDocument::ImageResource, QUrl(u"bolo.jpg"_qs))
                  .value<QImage>()
                  .size(),
              QSize(20, 10));

    // Edited, saved and opened again, it keeps them.
    select(int(frm->editor()->toPlainText().size()));
    QTest::keyClicks(frm->editor(), u"fim"_qs);
    // The same path twice: once for "Salvar como" and once for "Abrir" right after it.
    dialogs.files = {install.path(u"Cartas/Email/editada.html"_qs),
                     install.path(u"Cartas/Email/editada.html"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    frm->action(u"Abrir"_qs)->trigger();
    expectBrowserFormatting(frm->editor()->document());

    // The demo's default letter, and one as the older editor on Windows wrote it.
    struct Letter {
        QByteArray html;
        QString text;
        QFont::Weight weight;
        QColor colour;
        Qt::Alignment alignment;
    };
    const QList<Letter> defaults = {
        {Ansi::encode(u"<html><head><title>Feliz Aniversário</title></head><body>\n<p style=\"font-family: "
                      u"Arial, sans-serif; font-size: 14pt; color: #b00020\"><b>Feliz aniversário, "
                      u"$$PRIM_NOME!</b></p>\n<p style=\"font-family: Arial, sans-serif\">Um grande "
                      u"abraço!</p>\n</body></html>"_qs),
         u"Feliz aniversário"_qs, QFont::Bold, QColor(0xb0, 0x00, 0x20), Qt::AlignLeft},
        {Ansi::encode(u"<HTML><HEAD></HEAD>\r\n<BODY>\r\n<P align=center><FONT face=Arial color=#b00020 "
                      u"size=5><STRONG>Feliz aniversário, $$PRIM_NOME!</STRONG></FONT></P>\r\n<P>Um grande "
                      u"abraço!</P></BODY></HTML>"_qs),
         u"Feliz aniversário"_qs, QFont::Bold, QColor(0xb0, 0x00, 0x20), Qt::AlignHCenter},
    };
    // Hiding and showing again reloads the default letter that was just rewritten.
    for (const Letter& letter : defaults) {
        install.writeFile(u"Cartas/Email/Padrão.html"_qs, letter.html);
        frm->hide();
        showAndWait();
        QTextDocument* d = frm->editor()->document();
        const QTextCharFormat format = formatOf(d, letter.text);
        EXPECT_EQ(format.fontWeight(), letter.weight);
        EXPECT_EQ(format.foreground().color(), letter.colour);
        EXPECT_TRUE(hasFamily(format, u"Arial"_qs));
        // The first letter puts its styles in CSS and the second uses upper-case elements and
        // unquoted attributes; both must give bold, the colour and the Arial family, each with its
        // own alignment.
        EXPECT_TRUE(blockOf(d, letter.text).blockFormat().alignment() & letter.alignment);
        // The closing line appears exactly once, so loading does not duplicate text.
        EXPECT_EQ(d->toPlainText().count(u"abraço"_qs), 1);
    }
}

TEST_F(EmailComposer, EveryControlIsNamedForAssistiveToolsTheEditorAsCarta) {
    showAndWait();
    QAccessibleInterface* carta = QAccessible::queryAccessibleInterface(frm->editor());
    ASSERT_NE(carta, nullptr);
    EXPECT_EQ(carta->text(QAccessible::Name), u"Carta"_qs);
    EXPECT_EQ(carta->role(), QAccessible::EditableText);
    ASSERT_NE(carta->textInterface(), nullptr);
    // The text that assistive tools read is the letter's plain text.
    EXPECT_EQ(carta->textInterface()->text(0, carta->textInterface()->characterCount()),
              u"Olá, $$PRIM_NOME! Parabéns."_qs);

    int controls = 0;
    // Only buttons, combo boxes, line edits and text edits are counted; any other widget is
    // skipped, and each counted control must have a non-empty accessible name.
    for (QWidget* w : frm->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QLineEdit*>(w) && !qobject_cast<QTextEdit*>(w))
            continue;
        ++controls;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->text(QAccessible::Name).isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // Subject, send, 15 tools, 7 formats, 4 lists, the editor, the progress panel's two boxes and "Parar".
    EXPECT_EQ(controls, 32);
}
