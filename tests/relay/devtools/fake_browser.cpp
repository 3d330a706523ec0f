// A stand-in for the browser on the far end of the debugging pipe: reads NUL-ended JSON commands
// on descriptor 3 and answers on descriptor 4, as the browser does, and acts out the faults that
// the client must survive when a test asks for them with a "Test.*" command.
//
// Options (among the browser's own, which it takes and ignores):
//   --fake-log=<file>     writes its arguments, then every message it receives, one per line
//   --fake-ignore-close   Browser.close is taken and nothing happens
//   --fake-no-version     Browser.getVersion is never answered
//   --fake-no-page        the browser has no page of its own: one must be created
//   --fake-exit-at-start=<code>  ends at once with that code
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <unistd.h>

namespace {

constexpr int kIn = 3;
constexpr int kOut = 4;

QFile logFile;
QString userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "HeadlessChrome/150.0.0.0 Safari/537.36");
bool ignoreClose = false;
bool noVersion = false;
bool noPage = false;

void log(const QByteArray& line) {
    if (logFile.isOpen()) {
        logFile.write(line + '\n');
        logFile.flush();
    }
}

void writeAll(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(kOut, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            std::_Exit(3);
        done += n;
    }
}

QByteArray frame(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
}

QJsonObject answer(const QJsonObject& command, const QJsonObject& result) {
    QJsonObject reply{{QStringLiteral("id"), command.value(u"id")}, {QStringLiteral("result"), result}};
    if (command.contains(u"sessionId"))
        reply.insert(QStringLiteral("sessionId"), command.value(u"sessionId"));
    return reply;
}

QJsonObject event(const QString& method, const QJsonObject& params, const QString& sessionId = {}) {
    QJsonObject e{{QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        e.insert(QStringLiteral("sessionId"), sessionId);
    return e;
}

void handle(const QJsonObject& command) {
    const QString method = command.value(u"method").toString();
    const QJsonObject params = command.value(u"params").toObject();
    const QString session = command.value(u"sessionId").toString();

    if (method == u"Browser.getVersion") {
        if (noVersion)
            return;
        writeAll(
            frame(answer(command, {{QStringLiteral("protocolVersion"), QStringLiteral("1.3")},
                                   {QStringLiteral("product"), QStringLiteral("HeadlessChrome/150.0.1.2")},
                                   {QStringLiteral("userAgent"), userAgent}})));
    } else if (method == u"Browser.close") {
        if (ignoreClose)
            return;
        writeAll(frame(answer(command, {})));
        std::_Exit(0);
    } else if (method == u"Target.getTargets") {
        QJsonArray targets;
        if (!noPage)
            targets.append(QJsonObject{{QStringLiteral("targetId"), QStringLiteral("PAGE1")},
                                       {QStringLiteral("type"), QStringLiteral("page")}});
        targets.append(QJsonObject{{QStringLiteral("targetId"), QStringLiteral("WORKER1")},
                                   {QStringLiteral("type"), QStringLiteral("service_worker")}});
        writeAll(frame(answer(command, {{QStringLiteral("targetInfos"), targets}})));
    } else if (method == u"Target.createTarget") {
        writeAll(frame(answer(command, {{QStringLiteral("targetId"), QStringLiteral("PAGE2")}})));
    } else if (method == u"Target.attachToTarget") {
        const QString target = params.value(u"targetId").toString();
        if (!params.value(u"flatten").toBool() || !target.startsWith(u"PAGE")) {
            writeAll(
                frame(QJsonObject{{QStringLiteral("id"), command.value(u"id")},
                                  {QStringLiteral("error"),
                                   QJsonObject{{QStringLiteral("code"), -32602},
                                               {QStringLiteral("message"), QStringLiteral("bad attach")}}}}));
            return;
        }
        writeAll(frame(answer(command, {{QStringLiteral("sessionId"), QString(u"S-"_qs + target)}})));
    } else if (method == u"Target.setDiscoverTargets" || method == u"Inspector.enable") {
        writeAll(frame(answer(command, {})));
    } else if (method == u"Test.echo") {
        writeAll(frame(answer(command, params)));
    } else if (method == u"Test.split") {
        // The answer dribbles out a few bytes at a time.
        const QByteArray bytes = frame(answer(command, params));
        const int piece = qMax(1, params.value(u"piece").toInt(3));
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            writeAll(bytes.mid(at, piece));
            usleep(2000);
        }
    } else if (method == u"Test.many") {
        // Several events and the answer, all in one write.
        QByteArray bytes;
        const int count = params.value(u"count").toInt(3);
        for (int i = 0; i < count; ++i)
            bytes += frame(event(QStringLiteral("Test.tick"), {{QStringLiteral("n"), i}}, session));
        bytes += frame(answer(command, {{QStringLiteral("count"), count}}));
        writeAll(bytes);
    } else if (method == u"Test.big") {
        // Written by hand: Qt's JSON writer takes seconds over a string this long.
        const QByteArray text(params.value(u"size").toInt(), 'x');
        writeAll("{\"id\":" + QByteArray::number(command.value(u"id").toInteger()) +
                 ",\"result\":{\"text\":\"" + text + "\"}}" + '\0');
    } else if (method == u"Test.measure") {
        writeAll(
            frame(answer(command, {{QStringLiteral("length"), params.value(u"text").toString().size()}})));
    } else if (method == u"Test.garbage") {
        writeAll(QByteArray("this is no json", 15) + '\0' + QByteArray("[1,2,3]") + '\0' +
                 QByteArray("{\"x\":1}") + '\0' + QByteArray("{\"id\":\"") + '\0' +
                 frame(answer(command, {{QStringLiteral("after"), true}})));
    } else if (method == u"Test.silent") {
        // never answered
    } else if (method == u"Test.hangUp") {
        // Half an answer, then the pipe goes while the process stays.
        writeAll(QByteArray("{\"id\":"));
        ::close(kOut);
        ::close(kIn);
        for (;;)
            pause();
    } else if (method == u"Test.exit") {
        std::_Exit(params.value(u"code").toInt());
    } else if (method == u"Test.crashPage") {
        writeAll(frame(event(QStringLiteral("Inspector.targetCrashed"), {}, session)));
    } else if (method == u"Test.destroyPage") {
        writeAll(frame(event(QStringLiteral("Target.targetDestroyed"),
                             {{QStringLiteral("targetId"), params.value(u"targetId").toString()}})));
    } else if (method == u"Test.fds") {
        QJsonArray fds;
        for (const QString& name :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            fds.append(name.toInt());
        writeAll(frame(answer(command, {{QStringLiteral("fds"), fds},
                                        {QStringLiteral("pgid"), qint64(getpgrp())},
                                        {QStringLiteral("pid"), qint64(getpid())}})));
    } else if (method == u"Test.holdExit") {
        // A process outside the browser's group traces it, and so holds its end back from the
        // program that started it for `seconds`, as the kernel holds a process stuck on a network
        // share that does not answer.
        const pid_t browser = getpid();
        int go[2];
        int held[2];
        if (pipe(go) != 0 || pipe(held) != 0)
            std::_Exit(4);
        const pid_t tracer = fork();
        if (tracer == 0) {
            setpgid(0, 0);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1 || ptrace(PTRACE_SEIZE, browser, nullptr, nullptr) != 0)
                std::_Exit(5);
            [[maybe_unused]] const ssize_t n = ::write(held[1], "x", 1);
            sleep(unsigned(params.value(u"seconds").toInt(30)));
            std::_Exit(0);
        }
        prctl(PR_SET_PTRACER, tracer);
        char byte = 0;
        if (::write(go[1], "x", 1) != 1 || ::read(held[0], &byte, 1) != 1)
            std::_Exit(6);
        writeAll(frame(answer(command, {{QStringLiteral("pid"), qint64(tracer)}})));
    } else if (method == u"Test.helper") {
        // A helper process in the browser's group, as a renderer would be.
        const pid_t helper = fork();
        if (helper == 0) {
            ::close(kIn);
            ::close(kOut);
            for (;;)
                pause();
        }
        writeAll(frame(answer(command, {{QStringLiteral("pid"), qint64(helper)}})));
    } else {
        writeAll(frame(QJsonObject{
            {QStringLiteral("id"), command.value(u"id")},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), -32601},
                         {QStringLiteral("message"), QStringLiteral("'%1' wasn't found").arg(method)}}}}));
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (const QString& a : std::as_const(args)) {
        if (a.startsWith(u"--fake-log=")) {
            logFile.setFileName(a.mid(11));
            logFile.open(QIODevice::WriteOnly | QIODevice::Append);
        } else if (a.startsWith(u"--user-agent=")) {
            userAgent = a.mid(13);
        } else if (a.startsWith(u"--fake-exit-at-start=")) {
            return a.mid(21).toInt();
        }
        ignoreClose |= a == u"--fake-ignore-close";
        noVersion |= a == u"--fake-no-version";
        noPage |= a == u"--fake-no-page";
    }
    log("ARGS " + args.join(u' ').toUtf8());

    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(kIn, chunk, sizeof chunk);
        if (n <= 0)
            return 0; // the client went away
        buffer.append(chunk, n);
        qsizetype end;
        while ((end = buffer.indexOf('\0')) >= 0) {
            const QByteArray message = buffer.left(end);
            buffer.remove(0, end + 1);
            log(message.left(1000));
            handle(QJsonDocument::fromJson(message).object());
        }
    }
}
