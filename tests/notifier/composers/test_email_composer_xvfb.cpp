// The e-mail composer on the real browser: showing, models, placeholders at the caret, saving,
// exporting and sending through a recording channel.
#include "FakeChannels.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/text/AnsiCodec.h"
#include "notifier/composers/LetterEditor.h"
#include "notifier/composers/ProgressPanel.h"
#include "notifier/composers/TfrmEmail.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh install folder holding two letters under Cartas/Email, a prompt and file
// dialogs whose answers the tests script, two customers, and a composer built on all of them that
// sends through canal.
class EmailComposer : public ::testing::Test {
protected:
    void SetUp() override {
        // The default letter is stored through Ansi::encode, not as UTF-8, so the accents in "Olá"
        // and "Parabéns" check that the composer reads that encoding when it loads the file.
        install.writeFile(u"Cartas/Email/Padrão.html"_qs,
                          Ansi::encode(u"<html><body><p>Olá, $$PRIM_NOME! Parabéns.</p></body></html>"_qs));
        install.writeFile(u"Cartas/Email/Natal.html"_qs, "<p>Feliz Natal</p>");
        // The context takes the install folder, the prompt and dialogs, a string function that
        // returns its argument unchanged, and two lambdas that read clientes and its size at the
        // time they are called, through the captured this.
        frm = std::make_unique<TfrmEmail>(
            ComposerContext{install.folder(), prompt, dialogs, [](const QString& s) { return s; },
                            [this] { return clientes; }, [this] { return int(clientes.size()); }},
            canal);
    }

    // The spy is created only inside this call, so it catches editable only when the signal comes
    // after the triggering call has returned, as a page load does. It returns false after 20 s
    // without the signal.
    bool editable() {
        QSignalSpy spy(frm->editor(), &LetterEditor::editable);
        return spy.wait(20000);
    }

    // bodyHtml answers through a callback, so the event loop runs until the callback has set done.
    // After 10 s a failure is recorded and the empty string comes back.
    QString body() {
        QString out;
        bool done = false;
        frm->editor()->bodyHtml([&](const QString& html) {
            out = html;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return out;
    }

    // ApplicationWorld runs the script on the letter's DOM apart from the page's own scripts. The
    // ASSERT inside this void helper ends only the helper, not the calling test.
    void js(const QString& script) {
        bool done = false;
        frm->editor()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                             [&](const QVariant&) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    // Shows the window and waits until the default letter is loaded and editable.
    void showAndWait() {
        // The URL is recorded on every editable signal, and the wait ends only when it is the
        // default letter. An editable signal from another page, such as the letter left open from
        // before a window is shown again, does not end it.
        QUrl ready;
        const auto connection = QObject::connect(frm->editor(), &LetterEditor::editable,
                                                 [&](bool) { ready = frm->editor()->url(); });
        frm->show();
        const QUrl letter = QUrl::fromLocalFile(install.path(u"Cartas/Email/Padrão.html"_qs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready == letter; }, 20000))
            << ready.toString().toStdString();
        // The lambda writes to the local ready, so it must be disconnected before this function
        // returns. Otherwise later signals would write to a variable that no longer exists.
        QObject::disconnect(connection);
    }

    TempInstall install;
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    RecordingEmail canal;
    // Two customers, each with a name, a birth date, an address and an empty fourth field. In the
    // sending tests $$PRIM_NOME becomes the first word of the name, for example JOSE.
    QList<Destinatario> clientes{{u"JOSE DA SILVA"_qs, u"12/05/1980"_qs, u"jose@x.com"_qs, {}},
                                 {u"ANA LIMA"_qs, u"13/12/1990"_qs, u"ana@x.com"_qs, {}}};
    // Declared last, so it is destroyed first, before the install, prompt, dialogs and canal that
    // its context and channel refer to.
    std::unique_ptr<TfrmEmail> frm;
};

} // namespace

TEST_F(EmailComposer, ShowingLoadsTheDefaultLetterEditableWithItsAccents) {
    showAndWait();
    EXPECT_EQ(frm->assunto()->text(), u"Feliz Aniversário"_qs);
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Padrão.html"_qs));
    EXPECT_TRUE(frm->novaCarta());
    // Only two files are in the folder, and they are listed Natal first, then Padrão.
    ASSERT_EQ(frm->modelos()->count(), 2);
    EXPECT_EQ(frm->modelos()->itemText(0), u"Natal"_qs);
    EXPECT_EQ(frm->modelos()->itemText(1), u"Padrão"_qs);
    EXPECT_GT(frm->fonte()->count(), 0);
    EXPECT_EQ(frm->tamanho()->count(), 6);
    EXPECT_TRUE(body().contains(u"Olá, $$PRIM_NOME! Parabéns."_qs));

    // Design mode: typed text lands in the letter.
    js(u"var p = document.querySelector('p'); var r = document.createRange(); r.setStart(p.firstChild, 4);"
       u" r.collapse(true); var s = getSelection(); s.removeAllRanges(); s.addRange(r);"_qs);
    frm->editor()->setFocus();
    frm->editor()->execCommand(u"insertText"_qs, u"querido"_qs);
    // The insert appears in the body only later, so body() is polled until it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return body().contains(u"Olá,querido $$PRIM_NOME"_qs); }, 5000))
        << body().toStdString();

    // A model by its listed name.
    emit frm->modelos()->activated(0);
    ASSERT_TRUE(editable());
    EXPECT_TRUE(body().contains(u"Feliz Natal"_qs));
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Natal.html"_qs));
}

TEST_F(EmailComposer, VariaveisPastesThePlaceholderAtTheCaret) {
    showAndWait();
    // Offset 3 falls between "Olá" and ",", which is where the placeholder is expected in the next
    // check.
    js(u"var p = document.querySelector('p'); var r = document.createRange(); r.setStart(p.firstChild, 3);"
       u" r.collapse(true); var s = getSelection(); s.removeAllRanges(); s.addRange(r);"_qs);
    emit frm->variaveis()->activated(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return body().contains(u"Olá$$NOME_COMPLETO, $$PRIM_NOME"_qs); }, 5000))
        << body().toStdString();
    // The third entry of the list is $$NOME_COMPLETO, and it stays on the clipboard after being
    // pasted.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"$$NOME_COMPLETO"_qs);
}

TEST_F(EmailComposer, SavingPaths) {
    // The spy is created before the window shows, so no save can come before it is connected.
    QSignalSpy saved(frm.get(), &TfrmEmail::salvo);
    showAndWait();
    // A new letter: "Salvar" asks for a name; cancelling does nothing.
    frm->action(u"Salvar"_qs)->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0], u"save "_qs + install.path(u"Cartas/Email/"_qs) +
                                    u" Arquivos html|*.html|Arquivos htm|*.htm|Todos Arquivos|*.*");

    // The name has no suffix. The composer writes carta.html, as the read that follows shows.
    dialogs.files = {install.path(u"Cartas/Email/carta"_qs)};
    frm->action(u"Salvar"_qs)->trigger();
    ASSERT_TRUE(saved.wait(10000));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"Salvar"_qs);
    EXPECT_EQ(prompt.shown[0].text, u"Arquivo Salvo."_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Information);
    const QByteArray written = install.readFile(u"Cartas/Email/carta.html"_qs);
    // The file that was loaded from Ansi bytes is written back as UTF-8 and is marked as such.
    EXPECT_TRUE(written.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(written.contains(u"Olá, $$PRIM_NOME! Parabéns."_qs.toUtf8()));
    EXPECT_FALSE(frm->novaCarta());
    // "Salvar como" leaves the open file as it was: "Salvar" now writes the default letter.
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/Padrão.html"_qs));
    frm->action(u"Salvar"_qs)->trigger();
    ASSERT_TRUE(saved.wait(10000));
    // With the letter no longer new, Salvar asks for no name and overwrites the default letter,
    // which now carries the UTF-8 mark too.
    EXPECT_TRUE(install.readFile(u"Cartas/Email/Padrão.html"_qs).contains("<meta charset=\"utf-8\">"));

    // The saved letter opens again the same, accents included.
    dialogs.files = {install.path(u"Cartas/Email/carta.html"_qs)};
    frm->action(u"Abrir"_qs)->trigger();
    ASSERT_TRUE(editable());
    EXPECT_TRUE(body().contains(u"Olá, $$PRIM_NOME! Parabéns."_qs));
    EXPECT_EQ(frm->arquivoAberto(), install.path(u"Cartas/Email/carta.html"_qs));

    // A folder that does not exist.
    prompt.shown.clear();
    // The folder sumiu is never created, so writing fails. salvo is still emitted on failure, and
    // that lets the wait end.
    dialogs.files = {install.path(u"sumiu/carta.htm"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    ASSERT_TRUE(saved.wait(10000));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Erro ao Salvar como."_qs);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);

    // A name whose suffix the composer adds may name a file that exists: it asks first ("Não").
    const QByteArray before = install.readFile(u"Cartas/Email/carta.html"_qs);
    dialogs.files = {install.path(u"Cartas/Email/carta"_qs)};
    frm->action(u"Salvar como"_qs)->trigger();
    // shown was cleared before the failing save, so the error is entry 0 and the overwrite
    // question is entry 1.
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[1].question);
    EXPECT_EQ(prompt.shown[1].preselected, Prompt::Answer::No);
    // The question is answered with its preselected No, so nothing is written and salvo does not
    // come within 500 ms.
    EXPECT_FALSE(saved.wait(500));
    EXPECT_EQ(install.readFile(u"Cartas/Email/carta.html"_qs), before);
}

TEST_F(EmailComposer, ExportAndSendRefuseTwoPicturesOrAPng) {
    showAndWait();
    const QString two = QStringLiteral(u"Não é possível inserir mais de uma imagem!");
    const QString jpg = QStringLiteral(u"Para exportação html é permitido apenas imagem com extensão .jpg!");
    // Replacing the body gives the letter two pictures, both .jpg, so only the count rule can
    // refuse it.
    js(u"document.body.innerHTML = '<p>a<img src=\"a.jpg\"><img src=\"b.jpg\"></p>';"_qs);
    frm->action(u"Exportar html"_qs)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.shown.size() == 1; }, 10000));
    EXPECT_EQ(prompt.shown[0].text, two);
    EXPECT_EQ(prompt.shown[0].title, u"Aviso"_qs);
    // The refusal still leaves the body on the clipboard, with tag names in upper case.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"<BODY><P>a<IMG src=\"a.jpg\"><IMG"_qs));

    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    // envioTerminado is emitted even when the send is refused before any message goes.
    ASSERT_TRUE(ended.wait(10000));
    js(u"document.body.innerHTML = '<p><img src=\"/f/FOTO.png\"></p>';"_qs);
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    // The export warning is entry 0, then the two send refusals: two pictures first, then the
    // .png.
    ASSERT_EQ(prompt.shown.size(), 3);
    EXPECT_EQ(prompt.shown[1].text, two);
    EXPECT_EQ(prompt.shown[2].text, jpg);
    EXPECT_TRUE(canal.sent.isEmpty());
}

TEST_F(EmailComposer, SendFillsEachLetterAndHandsThePictureByItsPath) {
    showAndWait();
    frm->assunto()->clear();
    frm->btnEnviar()->click();
    // An empty subject is refused at once, inside the click, so the prompt is checked without
    // waiting.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Informe o assunto do email!"_qs);
    EXPECT_TRUE(canal.sent.isEmpty());

    prompt.shown.clear();
    frm->assunto()->setText(u"Parabéns"_qs);
    const QString foto = install.path(u"fotos/bolo de festa.jpg"_qs);
    // The picture is written at a path with a space, to check that the path is handed on
    // unchanged.
    install.writeFile(u"fotos/bolo de festa.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    dialogs.files = {foto};
    // The caret is collapsed to the end of the paragraph, so the picture lands after "Parabéns.".
    js(u"var r = document.createRange(); r.selectNodeContents(document.querySelector('p')); "
       u"r.collapse(false);"
       u" var s = getSelection(); s.removeAllRanges(); s.addRange(r);"_qs);
    frm->action(u"Imagem"_qs)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return body().contains(u"<img"_qs); }, 5000));

    QStringList panel;
    // The caption is read after each message, which is what the panel shows while that message is
    // on its way.
    canal.afterSend = [&] { panel << frm->progresso()->caption()->text(); };
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(canal.sent.size(), 2);
    EXPECT_EQ(panel, (QStringList{u"Enviando: 1 / 2"_qs, u"Enviando: 2 / 2"_qs}));
    EXPECT_TRUE(canal.sent[0].corpo.startsWith(u"<BODY><P>Olá, JOSE! Parabéns.<IMG src=\""_qs + foto + u'"'))
        << canal.sent[0].corpo.toStdString();
    EXPECT_TRUE(canal.sent[1].corpo.contains(u"Olá, ANA!"_qs));
    EXPECT_EQ(canal.sent[1].destinatario, u"ana@x.com"_qs);
    EXPECT_EQ(canal.sent[1].assunto, u"Parabéns"_qs);
    // The panel is hidden once the walk has ended.
    EXPECT_FALSE(frm->progresso()->isVisible());
    EXPECT_EQ(prompt.shown.last().text, u"Email(s) enviado(s)!"_qs);
    // The letter on disk keeps what the editor wrote.
    EXPECT_TRUE(body().contains(u"src=\"file:///"_qs));

    // "Parar" on the panel ends the walk after the message on its way.
    canal.sent.clear();
    // Parar is clicked right after the first message, so the second customer gets nothing.
    canal.afterSend = [&] { frm->progresso()->parar()->click(); };
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(canal.sent.size(), 1);
    EXPECT_EQ(prompt.shown.last().text, u"Envio interrompido: 1 de 2 email(s) enviado(s)."_qs);
    // Stopping leaves the send button enabled again.
    EXPECT_TRUE(frm->btnEnviar()->isEnabled());
}

TEST_F(EmailComposer, ALetterNeitherRunsScriptsNorLeavesThePage) {
    // The letter carries a zero-delay refresh to another address and a script that would rewrite
    // the paragraph.
    install.writeFile(u"Cartas/Email/Padrão.html"_qs,
                      "<html><head><meta http-equiv=\"refresh\" content=\"0;url=https://example.invalid/\">"
                      "</head><body><p id=\"p\">x</p><script>document.getElementById('p').textContent = 'ran'"
                      "</script></body></html>");
    showAndWait();
    // The 500 ms wait gives the refresh and the script time to act before the checks.
    QTest::qWait(500);
    EXPECT_TRUE(body().contains(u">x</p>"_qs)) << body().toStdString();
    // The URL is unchanged, so no refresh took place.
    EXPECT_EQ(frm->editor()->url(), QUrl::fromLocalFile(install.path(u"Cartas/Email/Padrão.html"_qs)));
}

TEST_F(EmailComposer, APictureOfTheLettersFolderGoesToTheCustomersTickedWhenItOpened) {
    // The picture is named relative to the letter, and the message must carry it as the absolute
    // path under Cartas/Email.
    install.writeFile(
        u"Cartas/Email/Padrão.html"_qs,
        u"<html><body><p>Olá, $$PRIM_NOME!</p><img src=\"bolo.jpg\"></body></html>"_qs.toUtf8());
    install.writeFile(u"Cartas/Email/bolo.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    showAndWait();
    // The list is read again meanwhile: the composer keeps the customers it opened with.
    clientes.clear();
    QSignalSpy ended(frm.get(), &TfrmEmail::envioTerminado);
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(canal.sent.size(), 2);
    EXPECT_EQ(canal.sent[1].destinatario, u"ana@x.com"_qs);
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
        // whileShown runs while a message is up. Closing happens only at the final message, after
        // the walk has ended.
        if (shown.text == u"Email(s) enviado(s)!")
            frm->close();
    };
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(frm->isVisible());

    // Asked during the walk: the walk goes on to its end, then the window closes.
    prompt.whileShown = nullptr;
    canal.sent.clear();
    showAndWait();
    canal.afterSend = [this] { frm->close(); };
    frm->btnEnviar()->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(canal.sent.size(), 2);
    EXPECT_FALSE(frm->isVisible());

    // Asked before the first message went: nothing goes.
    canal.afterSend = nullptr;
    canal.sent.clear();
    showAndWait();
    frm->btnEnviar()->click();
    // The close comes right after the click, before the event loop runs again. The walk still ends
    // with envioTerminado, with nothing sent.
    frm->close();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(canal.sent.isEmpty());
    EXPECT_FALSE(frm->isVisible());
}
