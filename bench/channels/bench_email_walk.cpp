// The e-mail walk against the `curl` program: 100 birthday letters to a local STARTTLS server with
// login, one connection per message, first through the composer's walk (with its progress panel
// on the screen), then through one `curl` process per message, in the same run. Prints the rates,
// their ratio, and the longest time the composer's thread did not run its event loop during the
// walk. Runs on the offscreen platform unless another one is chosen.
//   bench_email_walk [messages]   (default 100)
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"
#include "TestAuthority.h"

#include "common/platform/Clock.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/composers/EnvioEmail.h"
#include "notifier/composers/ProgressPanel.h"
#include "notifier/composers/RealChannels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

const QString kLogin = u"loja@example.com"_qs;
const QString kPassword = u"s3nha-de-teste"_qs;

// A birthday letter of the usual size: a few paragraphs of HTML, no picture.
QString letter() {
    QString body = u"<BODY><P>Olá $$PRIM_NOME,</P>"_qs;
    for (int i = 0; i < 12; ++i)
        body += u"<P>Toda a equipe da loja deseja um feliz aniversário, com saúde e alegria. "
                u"Venha nos visitar e ganhe um presente especial nesta semana.</P>"_qs;
    return body + u"<P>Abraços, $$DATA</P></BODY>"_qs;
}

QList<Destinatario> customers(int count) {
    QList<Destinatario> list;
    for (int i = 1; i <= count; ++i)
        list.append({QStringLiteral("CLIENTE %1 DA SILVA").arg(i), u"13/12/1980"_qs,
                     QStringLiteral("cliente%1@example.com").arg(i), QString()});
    return list;
}

// The same message as the walk sends, for curl to upload as it stands.
QByteArray mimeMessage(const QString& to) {
    // One paragraph a line: SMTP refuses lines over 1000 characters (the walk's encoding wraps them).
    QByteArray html =
        letter().replace(u"$$PRIM_NOME"_qs, u"CLIENTE"_qs).replace(u"</P>"_qs, u"</P>\r\n"_qs).toUtf8();
    return "From: Loja <" + kLogin.toUtf8() + ">\r\nTo: " + to.toUtf8() +
           "\r\nSubject: Feliz Aniversario\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
           html + "\r\n";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    install.writeFile(u"enderecos.ini"_qs,
                      QString(u"[ENDERECOS]\r\nCertificadosCA=" + authority.caFile() + u"\r\n").toUtf8());

    // The composer as the user sees it: a window with the progress panel the walk updates.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ProgressPanel(true, &window);
    layout->addWidget(panel);
    window.resize(640, 200);
    window.show();

    ScriptedPrompt prompt;
    SystemClock clock;
    SmtpCanalEmail canal(ChannelContext{prompt, clock, install.folder()});
    EnvioEmail envio(canal, prompt);
    envio.mostraProgresso = [panel](const EnvioEmail::Progresso& p) {
        panel->mostra(u"Enviando: "_qs + QString::number(p.n) + u" / " + QString::number(p.total), p.nome,
                      p.email);
    };
    envio.escondeProgresso = [panel] { panel->esconde(); };
    const ContaEmail conta{kLogin,  kPassword,  u"0"_qs,       u"127.0.0.1"_qs,
                           u"0"_qs, u"Loja"_qs, server.port(), u"0"_qs};

    // The gaps between two turns of the event loop: during the walk, and, as the machine's floor,
    // for two seconds with the window idle just before it.
    QElapsedTimer sinceTick;
    QList<qint64> gaps;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] { gaps.append(sinceTick.restart()); });
    const auto longest = [&gaps] {
        return gaps.isEmpty() ? 0 : *std::max_element(gaps.cbegin(), gaps.cend());
    };
    sinceTick.start();
    probe.start(1);
    QTimer::singleShot(2000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    probe.stop();
    const qint64 idleStall = longest();
    gaps.clear();

    const QList<Destinatario> list = customers(count);
    QElapsedTimer walk;
    int sent = 0;
    QTimer::singleShot(0, [&] {
        sinceTick.start();
        probe.start(1);
        walk.start();
        sent = envio.envia(list, count, letter(), u"Feliz Aniversário"_qs, conta);
        probe.stop();
        QCoreApplication::quit();
    });
    QApplication::exec();
    const qint64 longestStall = longest();
    const double walkSeconds = double(walk.elapsed()) / 1000.0;
    // The closing message is the only one a clean walk shows.
    const bool walkClean = sent == count && server.messages().size() == count && prompt.shown.size() == 1 &&
                           prompt.shown[0].text == u"Email(s) enviado(s)!"_qs;

    QFile message(install.path(u"message.eml"_qs));
    if (!message.open(QIODevice::WriteOnly) || message.write(mimeMessage(u"cliente@example.com"_qs)) < 0)
        return 1;
    message.close();
    QElapsedTimer curlTimer;
    curlTimer.start();
    int curlFailures = 0;
    for (int i = 1; i <= count; ++i) {
        QProcess curl;
        curl.start(u"curl"_qs,
                   {u"-sS"_qs, u"--url"_qs, u"smtp://127.0.0.1:" + server.port(), u"--ssl-reqd"_qs,
                    u"--cacert"_qs, authority.caFile(), u"--user"_qs, kLogin + u':' + kPassword,
                    u"--mail-from"_qs, kLogin, u"--mail-rcpt"_qs,
                    QStringLiteral("cliente%1@example.com").arg(i), u"--upload-file"_qs, message.fileName()});
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
            if (curlFailures++ == 0)
                std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
        }
    }
    const double curlSeconds = double(curlTimer.elapsed()) / 1000.0;

    const double walkRate = count / walkSeconds;
    const double curlRate = count / curlSeconds;
    std::printf("messages=%d walk_seconds=%.3f walk_rate=%.2f curl_seconds=%.3f curl_rate=%.2f ratio=%.3f "
                "longest_stall_ms=%lld idle_stall_ms=%lld walk_clean=%d curl_failures=%d\n",
                count, walkSeconds, walkRate, curlSeconds, curlRate, walkRate / curlRate,
                static_cast<long long>(longestStall), static_cast<long long>(idleStall), walkClean ? 1 : 0,
                curlFailures);
    for (const auto& shown : prompt.shown)
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
    return walkClean && curlFailures == 0 ? 0 : 1;
}
