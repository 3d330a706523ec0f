// The birthday e-mail walk through the composer's window as the user sees it: the window with the
// default letter shown, "Enviar Email" clicked, 100 letters to a local STARTTLS server with login,
// one connection per message; then the `curl` program sends the same 100 in the same run. Prints
// both rates and their ratio.
//   bench_composer_walk [messages]   (default 100)
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"
#include "TestAuthority.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/composers/ComposerDialogs.h"
#include "notifier/composers/RealChannels.h"
#include "notifier/composers/TfrmEmail.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

const QString kLogin = u"loja@example.com"_qs;
const QString kPassword = u"s3nha-de-teste"_qs;

// A birthday letter of the usual size: a few paragraphs of HTML, no picture.
QString letter() {
    // Each repeated paragraph ends in CR LF. When curl uploads this letter as an 8bit body, the
    // text is therefore split into lines one paragraph long.
    QString body = u"<P>Olá $$PRIM_NOME,</P>"_qs;
    for (int i = 0; i < 12; ++i)
        body += u"<P>Toda a equipe da loja deseja um feliz aniversário, com saúde e alegria. "
                u"Venha nos visitar e ganhe um presente especial nesta semana.</P>\r\n"_qs;
    return u"<HTML><BODY>"_qs + body + u"<P>Abraços, $$DATA</P></BODY></HTML>";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;

    TestAuthority authority;
    SmtpStandIn::Options options;
    options.mode = u"starttls"_qs;
    options.cert = authority.cert(u"server"_qs);
    options.login = kLogin;
    options.password = kPassword;
    SmtpStandIn server(options);

    TempInstall install;
    // The walk's channel is pointed at the test authority's CA file, the same file curl gets with
    // --cacert. This lets both verify the server certificate after STARTTLS.
    install.writeFile(u"enderecos.ini"_qs,
                      QString(u"[ENDERECOS]\r\nCertificadosCA=" + authority.caFile() + u"\r\n").toUtf8());
    // The composer shows this file as its default letter. The loading loop below waits for its
    // text to reach the editor.
    install.writeFile(QStringLiteral(u"Cartas/Email/Padrão.html"), letter().toUtf8());
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    for (const auto& [key, value] : {std::pair{u"Email"_qs, kLogin},
                                     {u"Senha"_qs, kPassword},
                                     {u"Autenticacao"_qs, u"0"_qs},
                                     {u"SMTP"_qs, u"127.0.0.1"_qs},
                                     {u"ProtocoloSSL"_qs, u"0"_qs},
                                     {u"Remetente"_qs, u"Loja"_qs},
                                     {u"Porta"_qs, server.port()},
                                     {u"ConexaoSegura"_qs, u"0"_qs}})
        IniFile::write(ini, u"EMAIL"_qs, key, value);

    // Addresses are numbered from 1, as in the curl loop, so both senders mail the same
    // recipients.
    QList<Destinatario> list;
    for (int i = 1; i <= count; ++i)
        list.append({QStringLiteral("CLIENTE %1 DA SILVA").arg(i), u"13/12/1980"_qs,
                     QStringLiteral("cliente%1@example.com").arg(i), QString()});

    ScriptedPrompt prompt;
    SystemClock clock;
    SystemComposerDialogs dialogs;
    SmtpCanalEmail canal(ChannelContext{prompt, clock, install.folder()});
    // The two lambdas hand the composer its recipients: a copy of the list and its length.
    TfrmEmail frm(ComposerContext{install.folder(), prompt, dialogs, [](const QString& s) { return s; },
                                  [&list] { return list; }, [count] { return count; }},
                  canal);
    frm.show();
    // The letter is in the editor.
    QElapsedTimer loading;
    loading.start();
    // Each pass exports the editor's letter to the clipboard and waits 5 ms, until the letter's
    // text appears or 60 s pass. After a timeout the walk still runs.
    while (!QGuiApplication::clipboard()->text().contains(u"Toda a equipe"_qs) && loading.elapsed() < 60000) {
        frm.ExportarHtml();
        QTest::qWait(5);
    }

    QElapsedTimer walk;
    QEventLoop ended;
    // A queued connection defers quit to the event loop. If envioTerminado were emitted inside
    // click(), before exec() starts, the loop still receives the quit once it runs.
    QObject::connect(&frm, &TfrmEmail::envioTerminado, &ended, &QEventLoop::quit, Qt::QueuedConnection);
    walk.start();
    frm.btnEnviar()->click();
    ended.exec();
    const double walkSeconds = double(walk.elapsed()) / 1000.0;
    // The walk counts as clean when the server holds exactly count messages and the last prompt is
    // the closing message.
    const bool walkClean = server.messages().size() == count && !prompt.shown.isEmpty() &&
                           prompt.shown.last().text == u"Email(s) enviado(s)!"_qs;

    QFile message(install.path(u"message.eml"_qs));
    // Only $$PRIM_NOME is replaced, and one file serves every recipient. Only the envelope
    // recipient passed to curl changes.
    const QByteArray html = letter().replace(u"$$PRIM_NOME"_qs, u"CLIENTE"_qs).toUtf8();
    if (!message.open(QIODevice::WriteOnly) ||
        message.write("From: Loja <" + kLogin.toUtf8() +
                      ">\r\nTo: cliente@example.com\r\nSubject: Feliz Aniversario\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                      html + "\r\n") < 0)
        return 1;
    message.close();
    QElapsedTimer curlTimer;
    curlTimer.start();
    int curlFailures = 0;
    // One process per message means each pays for its own connection, STARTTLS handshake and
    // login, as the walk does with one connection per message.
    for (int i = 1; i <= count; ++i) {
        QProcess curl;
        curl.start(u"curl"_qs,
                   {u"-sS"_qs, u"--url"_qs, u"smtp://127.0.0.1:" + server.port(), u"--ssl-reqd"_qs,
                    u"--cacert"_qs, authority.caFile(), u"--user"_qs, kLogin + u':' + kPassword,
                    u"--mail-from"_qs, kLogin, u"--mail-rcpt"_qs,
                    QStringLiteral("cliente%1@example.com").arg(i), u"--upload-file"_qs, message.fileName()});
        // A run that lasts over 30 s or exits non-zero counts as one failure.
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0)
            ++curlFailures;
    }
    const double curlSeconds = double(curlTimer.elapsed()) / 1000.0;
    // Rates are messages per second. For example, 100 messages in 4 s by the walk (25/s) and in 5
    // s by curl (20/s) give a ratio of 1.25.
    const double walkRate = count / walkSeconds;
    const double curlRate = count / curlSeconds;
    std::printf("composer_walk messages=%d walk_seconds=%.3f walk_rate=%.2f curl_seconds=%.3f curl_rate=%.2f "
                "ratio=%.3f walk_clean=%d curl_failures=%d\n",
                count, walkSeconds, walkRate, curlSeconds, curlRate, walkRate / curlRate, walkClean ? 1 : 0,
                curlFailures);
    // Prompts go to stderr, so stdout keeps its single line of figures.
    for (const auto& shown : prompt.shown)
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
    return walkClean && curlFailures == 0 ? 0 : 1;
}
