// The e-mail walk against the `curl` program: 100 birthday letters to a local STARTTLS server with
// login, one connection per message, in the same run
//   - through the walk alone, beside a bare window with the progress panel it updates;
//   - through its windows, as a user sends them: "Aniversariantes" with every customer ticked,
//     "Enviar Email", then the composer's "Enviar Email" with the default letter in its editor;
//   - through one `curl` process per message.
// Prints the rates, their ratios to curl's, for each walk the longest time the program's thread did
// not run its event loop, beside the same windows' floor when idle, and how often the composer
// repainted during its walk. Runs on the display it is given, else on the offscreen platform. The
// waits end local event loops: quitting the application would close its windows.
//   bench_email_walk [messages [alone|windows|curl]]   (default 100, every part; one part is for
//   a profiler)
#include "EventLoopWait.h"
#include "ListContextIn.h"
#include "RepaintCounter.h"
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"
#include "TestAuthority.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/channels/StoredPassword.h"
#include "notifier/composers/EnvioEmail.h"
#include "notifier/composers/ProgressPanel.h"
#include "notifier/composers/RealChannels.h"
#include "notifier/composers/TfrmEmail.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

const QString kLogin = u"loja@example.com"_qs;
const QString kPassword = u"s3nha-de-teste"_qs;
const QString kSignature = u"ganhe um presente especial"_qs;

// A birthday letter of the usual size: a few paragraphs of HTML, no picture.
QString letter() {
    QString body = u"<BODY><P>Olá $$PRIM_NOME,</P>"_qs;
    for (int i = 0; i < 12; ++i)
        body += u"<P>Toda a equipe da loja deseja um feliz aniversário, com saúde e alegria. "
                u"Venha nos visitar e ganhe um presente especial nesta semana.</P>"_qs;
    return body + u"<P>Abraços, $$DATA</P></BODY>"_qs;
}

QString customerName(int i) {
    return QStringLiteral("CLIENTE %1 DA SILVA").arg(i);
}
QString customerAddress(int i) {
    return QStringLiteral("cliente%1@example.com").arg(i);
}

QList<Destinatario> customers(int count) {
    QList<Destinatario> list;
    for (int i = 1; i <= count; ++i)
        list.append({customerName(i), u"13/12/1980"_qs, customerAddress(i), QString()});
    return list;
}

// The same customers as the ERP exports them for the birthday list, all born on `today`.
QByteArray birthdayExport(int count, const QDate& today) {
    QStringList lines{today.toString(u"dd/MM/yyyy") + u"|LOJA"};
    const QString born = today.toString(u"dd/MM/") + u"1980";
    for (int i = 1; i <= count; ++i)
        lines << customerName(i) + u'|' + born + u"|11987654321|||" + customerAddress(i);
    lines << QString();
    return ansiLines(lines);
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

// The gaps between two turns of the thread's event loop, whichever loop turns it.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    }
    void start() {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start(1);
    }
    qint64 stop() {
        m_timer.stop();
        return std::max(m_longest, m_sinceTick.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

// Runs the event loop for `ms` milliseconds with the probe on: the floor of the windows now shown.
qint64 idleFloor(StallProbe& probe, int ms) {
    probe.start();
    runEvents(ms);
    return probe.stop();
}

struct WalkFigures {
    double seconds = 0;
    qint64 longestStall = 0;
    qint64 idleStall = 0;
    int repaints = 0;
    bool clean = false;
};

// The closing message is the only one a clean walk shows; every customer got the letter.
bool cleanWalk(const ScriptedPrompt& prompt, const SmtpStandIn& server, qsizetype before, int count) {
    const QList<QJsonObject> messages = server.messages();
    if (messages.size() - before != count || prompt.shown.size() != 1 ||
        prompt.shown[0].text != u"Email(s) enviado(s)!"_qs)
        return false;
    return std::all_of(messages.cbegin() + before, messages.cend(), [](const QJsonObject& m) {
        const QJsonArray parts = m.value(u"message").toObject().value(u"parts").toArray();
        return !parts.isEmpty() && parts[0].toObject().value(u"text").toString().contains(kSignature);
    });
}

// The walk alone, beside a bare window with its progress panel over it, as in the composer.
WalkFigures walkAlone(const SmtpStandIn& server, const TempInstall& install, int count) {
    QWidget window;
    auto* panel = new ProgressPanel(true, &window);
    window.resize(640, 240);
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

    WalkFigures figures;
    StallProbe probe;
    figures.idleStall = idleFloor(probe, 2000);
    const qsizetype before = server.messages().size();
    const QList<Destinatario> list = customers(count);
    QElapsedTimer walk;
    QEventLoop loop;
    const RepaintCounter repaints(&window);
    QTimer::singleShot(0, &loop, [&] {
        probe.start();
        walk.start();
        envio.envia(list, count, letter(), u"Feliz Aniversário"_qs, conta);
        figures.seconds = double(walk.elapsed()) / 1000.0;
        figures.longestStall = probe.stop();
        figures.repaints = repaints.count;
        loop.quit();
    });
    loop.exec();
    figures.clean = cleanWalk(prompt, server, before, count);
    return figures;
}

// The walk from its windows, as a user starts it.
WalkFigures walkFromWindows(const SmtpStandIn& server, const TestAuthority& authority, int count) {
    TempInstall install;
    install.writeFile(u"enderecos.ini"_qs,
                      QString(u"[ENDERECOS]\r\nCertificadosCA=" + authority.caFile() + u"\r\n").toUtf8());
    SystemClock clock;
    install.writeFile(u"Aniversariantes.txt"_qs, birthdayExport(count, clock.today()));
    install.writeFile(u"Cartas/Email/Padrao.html"_qs,
                      Ansi::encode(QString(u"<html>"_qs + letter() + u"</html>")));
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    for (const auto& [key, value] : {std::pair{u"SMTP"_qs, u"127.0.0.1"_qs},
                                     {u"Porta"_qs, server.port()},
                                     {u"Remetente"_qs, u"Loja"_qs},
                                     {u"Email"_qs, kLogin},
                                     {u"Senha"_qs, gravaSenha(kPassword, QTime(9, 10, 11))},
                                     {u"ConexaoSegura"_qs, u"0"_qs},
                                     {u"ProtocoloSSL"_qs, u"0"_qs},
                                     {u"Autenticacao"_qs, u"0"_qs}})
        IniFile::write(ini, u"EMAIL"_qs, key, value);

    WalkFigures figures;
    QStringList carta;
    ScriptedPrompt prompt;
    TfrmNiverCliente list(listContextIn(install, carta, clock, prompt));
    list.show();
    list.list().load();
    list.list().marcarTodos();
    list.btnEmail()->click();
    // The waits below run the event loop: nothing may open a second composer meanwhile, and the
    // composer may be gone after any of them.
    list.btnEmail()->setEnabled(false);
    const QPointer<TfrmEmail> composer = list.emailComposer();
    if (!composer || !prompt.shown.isEmpty()) {
        std::fprintf(stderr, "the composer did not open: %s\n",
                     prompt.shown.isEmpty() ? "" : qPrintable(prompt.shown[0].text));
        return figures;
    }
    // The default letter is in the editor once "Exportar html" hands it to the clipboard.
    const bool loaded = waitUntil(
        [&composer] {
            if (!composer)
                return true;
            composer->action(u"Exportar html"_qs)->trigger();
            return QGuiApplication::clipboard()->text().contains(kSignature);
        },
        60000);
    if (!composer || !loaded || !prompt.shown.isEmpty()) {
        std::fprintf(stderr, "the default letter did not load: %s\n",
                     prompt.shown.isEmpty() ? "" : qPrintable(prompt.shown[0].text));
        return figures;
    }

    StallProbe probe;
    figures.idleStall = idleFloor(probe, 2000);
    if (!composer) {
        std::fprintf(stderr, "the composer closed before its walk\n");
        return figures;
    }
    const qsizetype before = server.messages().size();
    QElapsedTimer walk;
    QEventLoop loop;
    const RepaintCounter repaints(composer);
    QObject::connect(composer, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(composer, &TfrmEmail::envioTerminado, &loop, [&] {
        figures.seconds = double(walk.elapsed()) / 1000.0;
        figures.longestStall = probe.stop();
        figures.repaints = repaints.count;
        loop.quit();
    });
    QTimer::singleShot(0, composer, [&] {
        probe.start();
        walk.start();
        composer->btnEnviar()->click();
    });
    loop.exec();
    figures.clean = composer && figures.seconds > 0 && cleanWalk(prompt, server, before, count);
    for (const auto& shown : prompt.shown)
        std::fprintf(stderr, "from the windows: %s\n", qPrintable(shown.text));
    if (composer)
        composer->close();
    return figures;
}

// One curl process per message; the number of failures.
int curlWalk(const SmtpStandIn& server, const TestAuthority& authority, const TempInstall& install, int count,
             double& seconds) {
    QFile message(install.path(u"message.eml"_qs));
    if (!message.open(QIODevice::WriteOnly) || message.write(mimeMessage(u"cliente@example.com"_qs)) < 0)
        return count;
    message.close();
    QElapsedTimer curlTimer;
    curlTimer.start();
    int failures = 0;
    for (int i = 1; i <= count; ++i) {
        QProcess curl;
        curl.start(u"curl"_qs, {u"-sS"_qs, u"--url"_qs, u"smtp://127.0.0.1:" + server.port(),
                                u"--ssl-reqd"_qs, u"--cacert"_qs, authority.caFile(), u"--user"_qs,
                                kLogin + u':' + kPassword, u"--mail-from"_qs, kLogin, u"--mail-rcpt"_qs,
                                customerAddress(i), u"--upload-file"_qs, message.fileName()});
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
            if (failures++ == 0)
                std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
        }
    }
    seconds = double(curlTimer.elapsed()) / 1000.0;
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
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

    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto runs = [&only](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    const WalkFigures alone = runs("alone") ? walkAlone(server, install, count) : WalkFigures{};
    const WalkFigures windows = runs("windows") ? walkFromWindows(server, authority, count) : WalkFigures{};
    double curlSeconds = 0;
    const int curlFailures = runs("curl") ? curlWalk(server, authority, install, count, curlSeconds) : 0;
    if (!only.isEmpty()) {
        std::printf("%s: %.3f s\n", qPrintable(only), alone.seconds + windows.seconds + curlSeconds);
        return 0;
    }

    const double curlRate = count / curlSeconds;
    const auto rate = [count](const WalkFigures& f) { return f.seconds > 0 ? count / f.seconds : 0.0; };
    std::printf("messages=%d walk_seconds=%.3f walk_rate=%.2f curl_seconds=%.3f curl_rate=%.2f ratio=%.3f "
                "longest_stall_ms=%lld idle_stall_ms=%lld repaints=%d walk_clean=%d "
                "window_seconds=%.3f window_rate=%.2f window_ratio=%.3f window_longest_stall_ms=%lld "
                "window_idle_stall_ms=%lld window_repaints=%d window_clean=%d curl_failures=%d\n",
                count, alone.seconds, rate(alone), curlSeconds, curlRate, rate(alone) / curlRate,
                static_cast<long long>(alone.longestStall), static_cast<long long>(alone.idleStall),
                alone.repaints, alone.clean ? 1 : 0, windows.seconds, rate(windows), rate(windows) / curlRate,
                static_cast<long long>(windows.longestStall), static_cast<long long>(windows.idleStall),
                windows.repaints, windows.clean ? 1 : 0, curlFailures);
    return alone.clean && windows.clean && curlFailures == 0 ? 0 : 1;
}
