// Console lines are read on the user-interface thread while the relay runs; a burst of them must not
// freeze the window. 10,000 typical lines are fed through the whole path (accept rules, envelope,
// kind, record, dispatch): a third chat lists, a third delivery reports, a third battery levels.
#include "CountingConsole.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace {

constexpr int kLines = 10'000;
// A chats line as the monitor reports unread messages: two chats, each with its contact and its
// last message (about 2 KB). Lines of five chats cost about two and a half times as much.
constexpr int kChatsPerLine = 2;

// As the script's reporting function writes a line: the result, stringified, inside a string.
QString envelope(const QString& name, const QString& resultJson) {
    QJsonObject line;
    line.insert(u"name", name);
    line.insert(u"result", resultJson);
    return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

// One chat as the page reports it: the chat, its contact and its last message.
QString chat(int i) {
    const QString id = QStringLiteral("55119%1@c.us").arg(80000000 + i);
    return QStringLiteral(
               R"({"id":"%1","kind":"chat","t":%2,"unreadCount":%3,"archive":false,"isGroup":false,)"
               R"("muteExpiration":0,"notSpam":true,"pin":0,)"
               R"("contact":{"id":"%1","name":"Cliente %4","pushname":"Cli %4","type":"in","isMyContact":true,)"
               R"("isUser":true,"isWAContact":true,"formattedName":"+55 11 9%5",)"
               R"("profilePicThumbObj":{"eurl":"https://pps/%4","id":"%1","tag":"1700%4"}},)"
               R"("lastReceivedKey":{"_serialized":"false_%1_ABC","fromMe":false,"remote":"%1","id":"ABC%4"},)"
               R"("messages":[{"id":"false_%1_3EB0%4","body":"Bom dia, recebi a nota %4, obrigado!","type":"chat",)"
               R"("t":%2,"from":"%1","to":"5511987654321@c.us","ack":3,"isNewMsg":true,)"
               R"("sender":{"id":"%1","pushname":"Cli %4","isUser":true},"chatId":"%1"}]})")
        .arg(id)
        .arg(1700000000 + i)
        .arg(i % 4)
        .arg(i)
        .arg(80000000 + i);
}

QStringList typicalLines() {
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        switch (i % 3) {
        case 0: {
            QStringList chats;
            for (int c = 0; c < kChatsPerLine; ++c)
                chats << chat(i + c);
            lines << envelope(QStringLiteral("getAllChats"), u"{\"result\":[" + chats.join(u',') + u"]}");
            break;
        }
        case 1:
            lines << envelope(
                QStringLiteral("getDelivered"),
                QStringLiteral(R"({"result":{"contact":"55119%1@c.us","status":3,"body":"Nota %1"}})")
                    .arg(i));
            break;
        default:
            lines << envelope(QStringLiteral("getBatteryLevel"),
                              QStringLiteral(R"({"result":%1})").arg(40 + i % 60));
        }
    }
    return lines;
}

void TypicalConsoleLines(benchmark::State& state) {
    const QStringList lines = typicalLines();
    CountingConsole host;
    CommandCatalogue catalogue(host, host.notices);
    ConsoleProtocol protocol(host.handlers(), host.notices, catalogue);
    protocol.subscribe(host.records());
    for (auto _ : state) {
        for (const QString& line : lines)
            protocol.Chromium1ConsoleMessage(line);
    }
    if (host.notifications != int(state.iterations()) * kLines)
        state.SkipWithError("some lines did not reach the notification center");
    state.counters["lines"] = kLines;
}

BENCHMARK(TypicalConsoleLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
