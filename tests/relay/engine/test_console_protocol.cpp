/*
 * Tests for ConsoleProtocol, which takes browser console lines through Chromium1ConsoleMessage,
 * reads the JSON envelopes among them and sends each kind of answer on. Each line goes to a
 * ConsoleFake host that records as text what the protocol makes it do (trace), what it logs (log)
 * and which scripts it runs (scripts). The protocol, a CommandCatalogue and the host share the
 * host's notices, so the tests can check both what is announced and what is released in the
 * catalogue. The envelope and answer helpers build lines in the shape the page script writes them.
 * The tests cover name mapping, logging and ignoring, routing of each kind, record callbacks,
 * drops driven by settings, the chat list's lifetime, QR captures, per-line error isolation,
 * record and nesting limits, and a protocol built with no handlers.
 */
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/ResponseRecords.h"

#include "ConsoleFake.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A fresh host, catalogue and protocol for each test. C++ builds members in the order they are
// declared, so host exists before catalogue and protocol take references to its parts, and
// catalogue exists before protocol is given it.
class ConsoleProtocolTest : public ::testing::Test {
protected:
    // Routes records to the host's handlers, which write the "notify …" trace lines. A test that
    // subscribes other handlers replaces these, and then those notify lines stop.
    ConsoleProtocolTest() { protocol.subscribe(host.records()); }

    ConsoleFake host;
    CommandCatalogue catalogue{host, host.notices};
    // Built from the host's handlers (hideQr, timers, logging, …), the same notices object the
    // catalogue uses, and the catalogue itself, so that answers can release its pending requests.
    ConsoleProtocol protocol{host.handlers(), host.notices, catalogue};

    // The trace of one line, without the console log.
    QStringList feed(const QString& line) {
        // Both are cleared first, so the returned trace and host.log hold only what this one line
        // caused. Several tests read host.log right after feed.
        host.trace.clear();
        host.log.clear();
        protocol.Chromium1ConsoleMessage(line);
        return host.trace;
    }
};

// Example: envelope("getMe", R"({"a":"b"})") gives {"name":"getMe","result":"{\"a\":\"b\"}"}. The
// name is put in unescaped, so names passed here must hold no quote or backslash.
QString envelope(const QString& name, const QString& result) {
    // As the script's reporting function writes it: the result stringified inside a string.
    QString escaped = result;
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
    // in front of each quote would be doubled as well.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    // The two-argument arg fills %1 and %2 in one pass, so a "%1" that happens to sit inside the
    // result text is not substituted again.
    return QStringLiteral(R"({"name":"%1","result":"%2"})").arg(name, escaped);
}

// An answer as the script sends most of them: the result is an object {"result":...} in a string.
QString answer(const QString& name, const QString& resultJson) {
    // Example: answer("getBatteryLevel", "88") wraps the value as {"result":88} and then escapes
    // that object into the envelope's result string.
    return envelope(name, QStringLiteral("{\"result\":") + resultJson + u'}');
}

// Turns UTF-8 literals into a QStringList, the type of the expected traces.
QStringList lines(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

} // namespace

// Kind lookup ignores case and surrounding whitespace. An exact match wins over containment. A
// blank name, or one that matches no kind, gives Th_None.
TEST(TypeHeaderNames, namesMapToKinds) {
    struct Case {
        const char* name;
        TTypeHeader kind;
    };
    const Case cases[] = {
        {"getUnreadMessages", TTypeHeader::Th_GetUnreadMessages},
        {"GETUNREADMESSAGES", TTypeHeader::Th_GetUnreadMessages},
        {"  getAllChats\t", TTypeHeader::Th_GetAllChats},
        {"getQrCodeWEB", TTypeHeader::Th_GetQrCodeWEB},
        {"getQrCode", TTypeHeader::Th_GetQrCodeForm}, // no exact match: the first kind that contains it
        {"getAllGroups", TTypeHeader::Th_getAllGroups},
        {"isLoggedIn", TTypeHeader::Th_None},
        {"", TTypeHeader::Th_None},
        {"   ", TTypeHeader::Th_None},
        {"None", TTypeHeader::Th_None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToTypeHeader(QString::fromUtf8(c.name)), c.kind) << c.name;

    // Round trip over every kind from 0 to kTypeHeaderCount - 1: each name starts with "Th_", and
    // the name with those three characters dropped maps back to the same kind.
    for (int i = 0; i < kTypeHeaderCount; ++i) {
        const auto kind = TTypeHeader(i);
        const QString name = typeHeaderName(kind);
        ASSERT_TRUE(name.startsWith(u"Th_"));
        EXPECT_EQ(StrToTypeHeader(name.mid(3)), kind) << name.toStdString();
    }
    EXPECT_EQ(typeHeaderName(TTypeHeader::Th_getAllGroupAdmins), u"Th_getAllGroupAdmins");
    // One past the last kind has no name and yields an empty string, not a crash.
    EXPECT_EQ(typeHeaderName(TTypeHeader(kTypeHeaderCount)), u"");
}

TEST_F(ConsoleProtocolTest, linesAreAcceptedLoggedOrIgnored) {
    struct Case {
        QString line;
        QStringList log;
        QStringList trace;
    };
    // isLoggedIn maps to Th_None (see the first test). Such a line is logged twice, once raw and
    // once as an unknown class, and traced as an error with the raw result.
    const QString unknown = envelope(QStringLiteral("isLoggedIn"), QStringLiteral("true"));
    // A chat list with no entries is logged twice but causes no trace at all, not even hideQr.
    const QString emptyChats = envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[]})"));
    // Only a line whose first character is '{' counts: a JSON line with one leading space is
    // logged as ignored. A valid object without a name, and an unread answer with an empty list,
    // pass silently. Broken JSON and a name with no result are logged under "CONSOLE:" but do
    // nothing.
    const Case cases[] = {
        {QStringLiteral("plain text"), {QStringLiteral("CONSOLE IGNORADO: plain text")}, {}},
        {QStringLiteral(R"( {"name":"getBatteryLevel","result":"5"})"),
         {QStringLiteral(R"(CONSOLE IGNORADO:  {"name":"getBatteryLevel","result":"5"})")},
         {}},
        {QStringLiteral(R"({"result":[]})"), {}, {}},
        {QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})"), {}, {}},
        {QStringLiteral(R"({"broken)"), {QStringLiteral(R"(CONSOLE: {"broken)")}, {}},
        {unknown,
         {QStringLiteral("CONSOLE: ") + unknown, QStringLiteral("Classe Desconhecida: true")},
         {QStringLiteral("error Retorno WAPI.JS não conhecido [true]")}},
        {QStringLiteral(R"({"name":"isLoggedIn"})"),
         {QStringLiteral(R"(CONSOLE: {"name":"isLoggedIn"})")},
         {}},
        {emptyChats,
         {QStringLiteral("CONSOLE: ") + emptyChats, QStringLiteral("CONSOLE: ") + emptyChats},
         {}},
    };
    // Each case is checked on both outputs, because a line may log without tracing and trace
    // without logging.
    for (const Case& c : cases) {
        EXPECT_EQ(feed(c.line), c.trace) << c.line.toStdString();
        EXPECT_EQ(host.log, c.log) << c.line.toStdString();
    }
}

// Each kind must reach its own handler, record or call. Every line that is read this far first
// hides the QR window.
TEST_F(ConsoleProtocolTest, everyKindReachesItsPlace) {
    struct Case {
        QString line;
        QStringList trace;
    };
    // The battery value is read the same whether it is the number 88 or the string "88". A result
    // that is not a JSON object reads as empty ([]). My number is traced without "@c.us" and then
    // runs a script directly. OnChangeConnect false stops both timers, clears browser events and
    // forces a disconnect, while true only hides the QR window.
    const Case cases[] = {
        {envelope(QStringLiteral("getAllContacts"),
                  QStringLiteral(R"({"result":[{"id":"a@c.us"},{"id":"b@c.us"}]})")),
         lines({"hideQr", "contacts 2"})},
        {envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"a@c.us"}]})")),
         lines({"hideQr", "notify Th_GetAllChats TChatList"})},
        {envelope(QStringLiteral("getUnreadMessages"), QStringLiteral(R"({"result":[{"id":"a@c.us"}]})")),
         lines({"hideQr", "notify Th_GetUnreadMessages TChatList"})},
        {envelope(QStringLiteral("getAllGroupContacts"), QStringLiteral(R"({"result":"a@c.us"})")),
         lines({"hideQr", "notify Th_GetAllGroupContacts TClassAllGroupContacts"})},
        {answer(QStringLiteral("getBatteryLevel"), QStringLiteral("88")),
         lines({"hideQr", "call Th_GetBatteryLevel [88] -"})},
        {answer(QStringLiteral("getBatteryLevel"), QStringLiteral(R"("88")")),
         lines({"hideQr", "call Th_GetBatteryLevel [88] -"})},
        // A result that is no JSON object reads as an empty record.
        {envelope(QStringLiteral("getBatteryLevel"), QStringLiteral("88")),
         lines({"hideQr", "call Th_GetBatteryLevel [] -"})},
        {answer(QStringLiteral("getMyNumber"), QStringLiteral(R"("5511987654321@c.us")")),
         lines({"hideQr", "call Th_GetMyNumber [5511987654321] TResponseMyNumber", "execute direct"})},
        {answer(QStringLiteral("OnChangeConnect"), QStringLiteral("true")), lines({"hideQr"})},
        {answer(QStringLiteral("OnChangeConnect"), QStringLiteral("false")),
         lines({"hideQr", "timerConnect off", "timerMonitoring off", "clearBrowserEvents",
                "call Th_ForceDisconnect [] -"})},
        {envelope(QStringLiteral("getIsDelivered"), QStringLiteral("x")),
         lines({"hideQr", "call Th_getIsDelivered [x] TResponseIsDelivered"})},
        {envelope(QStringLiteral("GetCheckIsValidNumber"),
                  QStringLiteral(R"({"result":true,"number":"55"})")),
         lines({"hideQr", "call Th_GetCheckIsValidNumber [] TResponseCheckIsValidNumber"})},
        {envelope(QStringLiteral("getCheckIsConnected"), QStringLiteral(R"({"result":true})")),
         lines({"hideQr", "call Th_GetCheckIsConnected [] TResponseCheckIsConnected"})},
        {envelope(QStringLiteral("getProfilePicThumb"), QStringLiteral("x")),
         lines({"hideQr", "call Th_GetProfilePicThumb [] TResponseGetProfilePicThumb"})},
        {envelope(QStringLiteral("getAllGroups"), QStringLiteral(R"({"result":["1@g.us"]})")),
         lines({"hideQr", "notify Th_getAllGroups TRetornoAllGroups"})},
        {envelope(QStringLiteral("getAllGroupAdmins"), QStringLiteral(R"({"result":[["1@c.us"]]})")),
         lines({"hideQr", "notify Th_getAllGroupAdmins TRetornoAllGroupAdmins"})},
        {envelope(QStringLiteral("getStatusMessage"), QStringLiteral(R"({"result":"Ocupado"})")),
         lines({"hideQr", R"(call Th_GetStatusMessage [Ocupado] TResponseStatusMessage)"})},
        {envelope(QStringLiteral("getGroupInviteLink"), QStringLiteral("https://chat/abc")),
         lines({"hideQr", "invite [https://chat/abc]"})},
        {envelope(QStringLiteral("getMe"), QStringLiteral(R"({"result":{"pushname":"Loja"}})")),
         lines({"hideQr", "notify Th_GetMe TGetMeClass"})},
        {envelope(QStringLiteral("NewCheckIsValidNumber"),
                  QStringLiteral(R"({"result":{"id":"55@c.us","valid":true}})")),
         lines({"hideQr", "notify Th_NewCheckIsValidNumber TReturnCheckNumber"})},
        {envelope(QStringLiteral("getWhatsappVersion"), QStringLiteral(R"({"result":"2.3000"})")),
         lines({"hideQr", "call Th_getWhatsappVersion [2.3000] TResponseWhatsappVersion"})},
        {envelope(QStringLiteral("updateConsole"), QStringLiteral("1")),
         lines({"hideQr", "canUpdate on", "timerConnect on"})},
        {envelope(QStringLiteral("getIncomingCall"), QStringLiteral(R"({"result":"5511@c.us"})")),
         lines({"hideQr", "notify Th_GetIncomingCall TReturnIncomingCall"})},
        // Kinds the console does not act on still hide the QR window.
        {envelope(QStringLiteral("Connected"), QStringLiteral("1")), lines({"hideQr"})},
        // A delivery report is recognised by its text, whatever its name.
        {envelope(QStringLiteral("whatever"), QStringLiteral("getDelivered:1")),
         lines({"hideQr", "call Th_getIsDelivered [getDelivered:1] TResponseIsDelivered"})},
        {QStringLiteral(R"({"name":"","result":"r","from":"getDelivered"})"),
         lines({"hideQr", "call Th_getIsDelivered [r] TResponseIsDelivered"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feed(c.line), c.trace) << c.line.toStdString();
}

// Custom handlers take the place of the host's and get the typed records.
TEST_F(ConsoleProtocolTest, recordsReachTheirOwnCallbacksWhileAlive) {
    QString seen;
    ConsoleRecordHandlers records;
    records.me = [&](const TGetMeClass& me) { seen = me.Fpushname; };
    records.checkedNumber = [&](const TReturnCheckNumber& check) {
        seen = check.Fid + (check.Fvalid ? u" valid" : u" invalid");
    };
    records.validNumber = [&](const TResponseCheckIsValidNumber& check) {
        seen = check.fNumber + (check.FResult ? u" valid" : u" invalid");
    };
    // Replaces the fixture's subscription, so the host's notify trace lines stop from here on.
    protocol.subscribe(records);
    feed(envelope(QStringLiteral("getMe"), QStringLiteral(R"({"result":{"pushname":"Loja","battery":80}})")));
    EXPECT_EQ(seen, u"Loja");
    // The notices still record Th_GetMe as the current header, even though the record went to a
    // custom callback.
    EXPECT_EQ(host.notices.HeaderAtual(), TTypeHeader::Th_GetMe); // announced like any other kind
    feed(envelope(QStringLiteral("NewCheckIsValidNumber"),
                  QStringLiteral(R"({"result":{"id":"55@c.us","valid":true}})")));
    EXPECT_EQ(seen, u"55@c.us valid");
    // The string "false" reads as an invalid result. The header does not change to the
    // valid-number kind: the record goes to the callback without being announced.
    feed(envelope(QStringLiteral("GetCheckIsValidNumber"),
                  QStringLiteral(R"({"result":"false","number":"5599"})")));
    EXPECT_EQ(seen, u"5599 invalid");
    EXPECT_EQ(host.notices.HeaderAtual(), TTypeHeader::Th_NewCheckIsValidNumber); // passed straight on

    // Without a subscription the records are read and dropped; the rest goes on.
    protocol.subscribe({});
    seen.clear();
    EXPECT_EQ(feed(envelope(QStringLiteral("getMe"), QStringLiteral(R"({"result":{"pushname":"Loja"}})"))),
              lines({"hideQr"}));
    EXPECT_EQ(
        feed(envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"a@c.us"}]})"))),
        lines({"hideQr"}));
    EXPECT_TRUE(seen.isEmpty());
    // The protocol keeps the chat list itself even when no chatList callback is subscribed.
    ASSERT_TRUE(protocol.ChatList());
}

// Once the number is known, the next request asks for the version through the host's script
// runner.
TEST_F(ConsoleProtocolTest, myNumberAsksForTheVersionNext) {
    feed(answer(QStringLiteral("getMyNumber"), QStringLiteral(R"("5511987654321@c.us")")));
    EXPECT_EQ(host.scripts, QStringList{QStringLiteral("window.WAPI.checkWhatsappVersion()")});
}

// With group messages turned off (groupMessages true), an unread answer from a "@g.us" id is
// dropped after hideQr. Multi mode drops the battery level. With the notification center off, the
// battery level, updateConsole and delivery reports all stop after hideQr.
TEST_F(ConsoleProtocolTest, settingsAndTheCenterDecideWhatIsDropped) {
    const QString groupUnread = envelope(QStringLiteral("getUnreadMessages"),
                                         QStringLiteral(R"({"result":[{"id":"123-456@g.us"}]})"));
    host.groupMessages = true;
    EXPECT_EQ(feed(groupUnread), lines({"hideQr"}));
    host.groupMessages = false;
    EXPECT_EQ(feed(groupUnread), lines({"hideQr", "notify Th_GetUnreadMessages TChatList"}));

    const QString battery = answer(QStringLiteral("getBatteryLevel"), QStringLiteral("40"));
    host.multi = true;
    EXPECT_EQ(feed(battery), lines({"hideQr"}));
    host.multi = false;
    host.setCenter(false);
    EXPECT_EQ(feed(battery), lines({"hideQr"}));
    EXPECT_EQ(feed(envelope(QStringLiteral("updateConsole"), QStringLiteral("1"))), lines({"hideQr"}));
    EXPECT_EQ(feed(envelope(QStringLiteral("x"), QStringLiteral("getDelivered"))), lines({"hideQr"}));
}

// A second GetAllChats while one is pending sends no new script. The pending request is released
// by an accepted unread or all-chats answer, but not by an answer that was dropped. After release,
// the next call sends a second script.
TEST_F(ConsoleProtocolTest, chatsAndUnreadAnswersReleaseTheChatsRequest) {
    catalogue.GetAllChats();
    ASSERT_TRUE(catalogue.gettingChats());
    catalogue.GetAllChats();
    EXPECT_EQ(host.scripts.size(), 1);

    host.groupMessages = true; // a dropped group answer releases nothing
    feed(envelope(QStringLiteral("getUnreadMessages"), QStringLiteral(R"({"result":[{"id":"1@g.us"}]})")));
    EXPECT_TRUE(catalogue.gettingChats());

    feed(envelope(QStringLiteral("getUnreadMessages"), QStringLiteral(R"({"result":[{"id":"1@c.us"}]})")));
    EXPECT_FALSE(catalogue.gettingChats());

    catalogue.GetAllChats();
    feed(envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"1@c.us"}]})")));
    EXPECT_FALSE(catalogue.gettingChats());
    EXPECT_EQ(host.scripts.size(), 2);
}

// The callback for the first list feeds the second list from inside itself. The second finishes
// first, so seen gets second then first. The first list must still be readable after the second
// has become protocol.ChatList().
TEST_F(ConsoleProtocolTest, theChatListIsKeptAndOutlivesAReentrantReplacement) {
    const QString first =
        envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"first@c.us"}]})"));
    const QString second =
        envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"second@c.us"}]})"));

    QStringList seen;
    ConsoleRecordHandlers records;
    records.chatList = [&](const TChatList& list) {
        const QString id = list.FResult.at(0).FId;
        if (id == u"first@c.us")
            protocol.Chromium1ConsoleMessage(second); // pending events run inside the callback
        // Still readable after the newer list has replaced it as the console's list.
        seen << list.FResult.at(0).FId;
    };
    protocol.subscribe(records);
    protocol.Chromium1ConsoleMessage(first);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("second@c.us"), QStringLiteral("first@c.us")}));
    ASSERT_TRUE(protocol.ChatList());
    EXPECT_EQ(protocol.ChatList()->FResult.at(0).FId, u"second@c.us");

    protocol.subscribe(host.records());
    // A weak_ptr does not keep the list alive. If it expired, the unread answer would have
    // replaced the chat list and freed it.
    const std::weak_ptr<const TChatList> kept = protocol.ChatList();
    feed(envelope(QStringLiteral("getUnreadMessages"), QStringLiteral(R"({"result":[{"id":"u@c.us"}]})")));
    EXPECT_FALSE(kept.expired()); // unread messages do not replace the chat list
}

// Builds a real PNG at run time. The assertion makes sure its data URL is longer than 3100
// characters.
TEST_F(ConsoleProtocolTest, qrCapturesGoToTheQrWindowWithoutHidingIt) {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    const QString code = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    ASSERT_GT(code.size(), 3100);
    // Unlike envelope, here the result is a JSON object and not a string.
    const QString line = QStringLiteral(R"({"name":"getQrCode","result":{"AQrCode":"%1"}})").arg(code);

    // A QR capture does not hide the QR window. The notice is Th_GetQrCodeWEB even though the name
    // "getQrCode" alone maps to Th_GetQrCodeForm.
    EXPECT_EQ(feed(line), lines({"qr new", "notify Th_GetQrCodeWEB -"}));
    EXPECT_EQ(protocol.lastQrCode(), code);
    // The same code a second time is not new. forgetLastQrCode clears the stored code, so the next
    // identical capture reads as new again.
    EXPECT_EQ(feed(line), lines({"qr same-or-undecoded", "notify Th_GetQrCodeWEB -"}));
    protocol.forgetLastQrCode();
    EXPECT_EQ(feed(line), lines({"qr new", "notify Th_GetQrCodeWEB -"}));

    const QString web = QStringLiteral(R"({"name":"getQrCodeWEB","result":{"AQrCode":"https://x"}})");
    // A code that is not a data URL still notifies but counts as same-or-undecoded.
    EXPECT_EQ(feed(web), lines({"qr same-or-undecoded", "notify Th_GetQrCodeWEB -"}));
}

// An exception thrown while a line is handled must not leave feed; the test goes on, and later
// lines are handled normally.
TEST_F(ConsoleProtocolTest, errorsWhileActingLoseOnlyThatLine) {
    host.onCenter = [](TTypeHeader, const QString&, const TResponseRecord*) {
        throw std::runtime_error("Erro Desconhecido in Int_OnNotificationCenter");
    };
    // Leaves a chats request pending, so the test can show that the throwing line never got as far
    // as releasing it.
    catalogue.GetAllChats();
    EXPECT_EQ(feed(envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"a"}]})"))),
              lines({"hideQr", "notify Th_GetAllChats TChatList"}));
    // The line was lost before it released the chats request.
    EXPECT_TRUE(catalogue.gettingChats());
    // An incoming call whose result is JSON but no object cannot be read.
    host.onCenter = nullptr;
    // Result "[1]" is JSON but not an object: only hideQr, and no incoming-call record.
    EXPECT_EQ(feed(envelope(QStringLiteral("getIncomingCall"), QStringLiteral("[1]"))), lines({"hideQr"}));
    // When the version script throws, the number is still traced, but "execute direct" is missing,
    // and the next line's trace shows nothing was left broken.
    host.executeThrows = true; // the version request after the number fails: not connected
    EXPECT_EQ(feed(answer(QStringLiteral("getMyNumber"), QStringLiteral(R"("55@c.us")"))),
              lines({"hideQr", "call Th_GetMyNumber [55] TResponseMyNumber"}));
    host.executeThrows = false;
    EXPECT_EQ(feed(answer(QStringLiteral("getBatteryLevel"), QStringLiteral("9"))),
              lines({"hideQr", "call Th_GetBatteryLevel [9] -"}));
}

// One line may build only so many records: a line of empty message objects, whether the result is
// an object or a text, or nested too deep, is dropped before anything is built; a busy account's
// chat list still passes.
TEST_F(ConsoleProtocolTest, aLineBuildsABoundedNumberOfRecords) {
    const auto chats = [](int chatCount, int messagesPerChat) -> QString {
        QString messages;
        for (int i = 0; i < messagesPerChat; ++i)
            messages += (i ? u",{\"id\":\"m"_qs : u"{\"id\":\"m"_qs) + QString::number(i) + u"\"}"_qs;
        QString list;
        for (int i = 0; i < chatCount; ++i)
            list += (i ? u","_qs : QString()) + u"{\"id\":\"%1@c.us\",\"messages\":["_qs.arg(i) + messages +
                    u"]}"_qs;
        return u"{\"result\":["_qs + list + u"]}"_qs;
    };
    // kMaxRecordsPerText empty message objects, with the trailing comma chopped, under one chat.
    // With that chat added, the line holds more objects than the per-text limit.
    QString emptyMessages = QStringLiteral("{},").repeated(int(kMaxRecordsPerText));
    emptyMessages.chop(1);
    const QString flood = u"{\"result\":[{\"messages\":["_qs + emptyMessages + u"]}]}"_qs;
    // Each of the kMaxJsonNesting extra levels adds an array and an object inside the message's x.
    // These come on top of the result, chat and message levels already opened.
    QString nested = u"{\"result\":[{\"id\":\"1@c.us\",\"messages\":[{\"x\":"_qs;
    for (int i = 0; i < kMaxJsonNesting; ++i)
        nested += u"[{\"x\":"_qs;
    // Closes the extra levels with one "}]" each, then the message, its array, the chat, the
    // result array and the envelope.
    nested += u"1"_qs + u"}]"_qs.repeated(kMaxJsonNesting) + u"}]}]}"_qs;

    const struct {
        const char* what;
        QString line;
        bool read;
    } cases[] = {
        {"a busy account's chats", envelope(u"getAllChats"_qs, chats(500, 20)), true},
        {"empty messages in a text", envelope(u"getAllChats"_qs, flood), false},
        {"empty messages in the line itself", u"{\"name\":\"getAllChats\",\"result\":"_qs + flood + u"}"_qs,
         false},
        {"nested too deep", envelope(u"getAllChats"_qs, nested), false},
    };
    // SCOPED_TRACE names the case in any failure, because the trace is compared only by whether it
    // contains the notify line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList trace = feed(c.line);
        EXPECT_EQ(trace.contains(u"notify Th_GetAllChats TChatList"_qs), c.read)
            << trace.join(u'|').toStdString();
    }
    // Only the busy account's line was read, so the 500-chat list is still the kept one: the
    // dropped lines did not replace it.
    const auto list = protocol.ChatList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->FResult.size(), 500u);
}

// 100,000 unclosed objects, results of 50 Mi characters, and broken Unicode must give either a set
// trace or none at all.
TEST_F(ConsoleProtocolTest, badLinesNeverCrash) {
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("{\"a\":");
    QString hugeText = QStringLiteral(R"({"name":"getAllChats","result":")");
    hugeText += QString(50 * 1024 * 1024, u'x');
    hugeText += QStringLiteral("\"}");
    QString hugeGarbage = QStringLiteral("{\"") + QString(50 * 1024 * 1024, u'[');
    // A lone high surrogate in the battery value comes out as '?' in the trace.
    QString loneSurrogate = QStringLiteral(R"({"name":"getBatteryLevel","result":"{\"result\":\"9)");
    loneSurrogate += QChar(0xD800);
    loneSurrogate += QStringLiteral(R"(\"}"})");
    // fromUtf8 turns the three invalid bytes into three U+FFFD characters, which pass through to
    // the trace.
    const QString invalidUtf8 = QString::fromUtf8(
        "{\"name\":\"getBatteryLevel\",\"result\":\"{\\\"result\\\":\\\"\xff\xfe\xc3\\\"}\"}");

    struct Case {
        const char* what;
        QString line;
        QStringList trace;
    };
    // A name that is not a string gives the unknown-result error without hideQr. A chats result
    // that is not JSON, or whose elements are not objects, still notifies an (empty) chat list. A
    // getMe of "{}" still makes a record.
    const Case cases[] = {
        {"not json", QStringLiteral("{\"name\" getAllChats"), {}},
        {"deeply nested", deep, {}},
        {"50 MB result of the wrong shape", hugeText, lines({"hideQr", "notify Th_GetAllChats TChatList"})},
        {"50 MB of garbage", hugeGarbage, {}},
        {"lone surrogate", loneSurrogate, lines({"hideQr", "call Th_GetBatteryLevel [9?] -"})},
        {"invalid UTF-8 decoded with replacements", invalidUtf8,
         QStringList{QStringLiteral("hideQr"), QStringLiteral("call Th_GetBatteryLevel [") +
                                                   QString(3, QChar(0xFFFD)) + QStringLiteral("] -")}},
        {"name of the wrong type", QStringLiteral(R"({"name":["getAllChats"],"result":"x"})"),
         lines({"error Retorno WAPI.JS não conhecido [x]"})},
        // "5" is found inside the name of a reserved kind, which nothing acts on.
        {"name that is a number", QStringLiteral(R"({"name":5,"result":"x"})"), lines({"hideQr"})},
        {"array at the top", QStringLiteral(R"({"name":"x"}]")"), {}},
        {"chats result that is no JSON", envelope(QStringLiteral("getAllChats"), QStringLiteral("{oops")),
         lines({"hideQr", "notify Th_GetAllChats TChatList"})},
        {"chats with elements that are no objects",
         envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[1,"a",null,[2]]})")),
         lines({"hideQr", "notify Th_GetAllChats TChatList"})},
        {"getMe shorter than its wrapper", envelope(QStringLiteral("getMe"), QStringLiteral("{}")),
         lines({"hideQr", "notify Th_GetMe TGetMeClass"})},
        {"qr with a number", QStringLiteral(R"({"name":"getQrCode","result":5})"),
         lines({"qr same-or-undecoded", "notify Th_GetQrCodeWEB -"})},
        {"qr with a huge non-base64 code",
         QStringLiteral(R"({"name":"getQrCode","result":{"AQrCode":"data:image/png;base64,%1"}})")
             .arg(QString(100000, u'*')),
         lines({"qr same-or-undecoded", "notify Th_GetQrCodeWEB -"})},
    };
    // Only the trace is compared, so a case passes as long as it ends without a crash and with the
    // expected trace.
    for (const Case& c : cases) {
        EXPECT_EQ(feed(c.line), c.trace) << c.what;
    }
}

// A console that fills in none of its parts loses nothing that goes to the engine.
TEST(ConsoleProtocolParts, partsLeftOutAreSkipped) {
    ConsoleFake host;
    CommandCatalogue catalogue{host, host.notices};
    // Empty handlers: there is no hideQr, log, timer or event handler to call. What goes to the
    // engine (notices, calls, records) still passes.
    ConsoleProtocol protocol{{}, host.notices, catalogue};
    protocol.subscribe(host.records());
    for (const QString& line :
         {envelope(QStringLiteral("getAllChats"), QStringLiteral(R"({"result":[{"id":"a@c.us"}]})")),
          answer(QStringLiteral("getBatteryLevel"), QStringLiteral("70")),
          answer(QStringLiteral("OnChangeConnect"), QStringLiteral("false")),
          envelope(QStringLiteral("updateConsole"), QStringLiteral("1")),
          QStringLiteral(R"({"name":"getQrCode","result":5})"),
          envelope(QStringLiteral("isLoggedIn"), QStringLiteral("true")), QStringLiteral("plain text")})
        protocol.Chromium1ConsoleMessage(line);
    // OnChangeConnect false leaves only the forced disconnect. updateConsole, the unknown kind and
    // plain text leave nothing, because their effects go only through the handlers that were left
    // out.
    EXPECT_EQ(host.trace, lines({"notify Th_GetAllChats TChatList", "call Th_GetBatteryLevel [70] -",
                                 "call Th_ForceDisconnect [] -", "notify Th_GetQrCodeWEB -"}));
    // Logging goes through the handlers too, so even the unknown kind and the plain text leave the
    // log empty.
    EXPECT_TRUE(host.log.isEmpty());
}
