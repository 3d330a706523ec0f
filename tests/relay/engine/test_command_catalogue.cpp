/*
 * Tests CommandCatalogue, which turns each console operation into a page script and hands it to a
 * host together with a run mode. ConsoleFake stands in as the host, so every queued script, mode
 * and trace entry can be inspected afterwards. Most tests call catalogue methods and compare the
 * recorded scripts with exact text. Others read the scripts back with parseScript to check that
 * each quoted argument decodes to the value passed in. Further tests cover refusals before any
 * script is built, the one-outstanding-request flags for contacts and chats, the JsText escaping
 * helpers, and large data split across many scripts.
 */
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/JsText.h"

#include "ConsoleFake.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A contact id used as the phone argument throughout; the exact-template cases expect it inserted
// unchanged between quotes.
const QString kNumber = QStringLiteral("5511987654321@c.us");
// A group id, passed wherever an operation takes a group.
const QString kGroup = QStringLiteral("120363-456@g.us");

// Wires one catalogue to one fake, giving the fake both as the catalogue's host and as its notice
// sink. gtest builds a new fixture for each test, so script counts only see calls made in that
// test.
class CommandCatalogueTest : public ::testing::Test {
protected:
    // Declared before catalogue so it is constructed first and destroyed last, because the
    // catalogue is built from references into it.
    ConsoleFake host;
    CommandCatalogue catalogue{host, host.notices};

    // Returns the single script queued since the list was last cleared. An extra or missing script
    // fails the expectation, and value(0) yields an empty string instead of reading out of range.
    QString only() {
        EXPECT_EQ(host.scripts.size(), 1);
        return host.scripts.value(0);
    }
};

// A script read as a script parser reads it: the code outside string literals, with each
// double-quoted literal replaced by "$", and the literals' values. A literal that holds a raw line
// terminator or does not end makes the script invalid; the escapes used are those of JSON, so
// each literal is decoded by the JSON reader.
struct ParsedScript {
    // Set to false on an unterminated literal, a raw line terminator inside one, or a literal the
    // JSON reader rejects; code and strings are then empty.
    bool valid = true;
    // The script with each literal shown as "$", so the shape of the call can be compared apart
    // from its argument values.
    QString code;
    // The decoded literal values, in the order they appear.
    QStringList strings;
};

// Copies characters outside quotes into code. At each opening quote it finds the closing one,
// checks for raw terminators and decodes the literal. Example: the script f("a\"b") gives code
// f("$") and strings {a"b}.
ParsedScript parseScript(const QString& script) {
    ParsedScript parsed;
    qsizetype i = 0;
    while (i < script.size()) {
        const QChar c = script[i];
        if (c != u'"') {
            parsed.code += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < script.size() && script[end] != u'"') {
            const char16_t d = script[end].unicode();
            // U+2028 and U+2029 are treated here like CR and LF, so a literal holding one raw
            // counts as invalid.
            if (d == u'\n' || d == u'\r' || d == 0x2028 || d == 0x2029)
                return {false, {}, {}};
            // A backslash and the character after it are stepped over together, so an escaped
            // quote does not end the literal.
            end += d == u'\\' ? 2 : 1;
        }
        // Reaching the end of the script without a closing quote means the literal never ends.
        if (end >= script.size())
            return {false, {}, {}};
        const QString literal = script.mid(i, end - i + 1);
        QJsonParseError error{};
        // QJsonDocument holds only an array or an object, so the literal is wrapped in brackets
        // and read as a one-element array.
        const QJsonDocument document = QJsonDocument::fromJson((u'[' + literal + u']').toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return {false, {}, {}};
        parsed.strings << document.array().at(0).toString();
        parsed.code += QStringLiteral("\"$\"");
        // Scanning resumes just past the closing quote.
        i = end + 1;
    }
    return parsed;
}

} // namespace

// Pins the exact script and run mode of every operation for sample arguments. Spacing such as ","
// versus ", " is part of the expected text, so any change to a template's spacing breaks its case.
TEST_F(CommandCatalogueTest, everyOperationBuildsItsExactTemplate) {
    struct Case {
        const char* name;
        std::function<void(CommandCatalogue&)> call;
        QString script;
        TRunMode mode;
    };
    const QString n = kNumber;
    const QString g = kGroup;
    const Case cases[] = {
        {"Send", [&](auto& c) { c.Send(n, QStringLiteral("Olá")); },
         QStringLiteral(R"(window.WAPI.sendMessageToID("5511987654321@c.us","Olá"))"), TRunMode::Direct},
        {"SendBase64",
         [&](auto& c) {
             // Only the part after the last slash of the path appears: "/tmp/a.png" becomes
             // "a.png".
             c.SendBase64(QStringLiteral("data:image/png;base64,AAAA"), n, QStringLiteral("/tmp/a.png"),
                          QStringLiteral("legenda"));
         },
         QStringLiteral(
             R"(window.WAPI.sendImage("data:image/png;base64,AAAA","5511987654321@c.us", "a.png", "legenda"))"),
         TRunMode::Direct},
        {"SendButtons",
         [&](auto& c) {
             c.SendButtons(n, QStringLiteral("Escolha"), QStringLiteral(R"([{"id":"1","text":"Sim"}])"));
         },
         QStringLiteral(
             R"(window.WAPI.sendButtons("5511987654321@c.us","Escolha",[{"id":"1","text":"Sim"}]))"),
         TRunMode::Direct},
        {"SendImgButtons",
         [&](auto& c) {
             c.SendImgButtons(n, QStringLiteral("data:image/png;base64,AA"), QStringLiteral("[]"));
         },
         QStringLiteral(R"(window.WAPI.sendImgButtons("5511987654321@c.us","data:image/png;base64,AA",[]))"),
         TRunMode::Direct},
        {"SendButtonList",
         [&](auto& c) {
             // The last argument does not appear in the script, and an empty string fills the
             // third slot between the two titles.
             c.SendButtonList(n, QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("Ver"),
                              QStringLiteral(R"([{"title":"a"}])"), QStringLiteral("1"));
         },
         QStringLiteral(
             R"(window.WAPI.sendOptions("5511987654321@c.us","T1","","T2","Ver",[{"title":"a"}]))"),
         TRunMode::Direct},
        {"SendSurvey",
         [&](auto& c) {
             c.SendSurvey(g, QStringLiteral("Enquete"), QStringLiteral(R"({"options":["a","b"]})"));
         },
         QStringLiteral(R"(window.WAPI.sendSurvey("120363-456@g.us","Enquete", {"options":["a","b"]}))"),
         TRunMode::Direct},
        {"SendContact", [&](auto& c) { c.SendContact(n, QStringLiteral("5511900000000@c.us")); },
         QStringLiteral(R"(window.WAPI.sendContact("5511987654321@c.us","5511900000000@c.us");)"),
         TRunMode::Direct},
        {"SendLinkPreview",
         [&](auto& c) { c.SendLinkPreview(n, QStringLiteral("https://v/1"), QStringLiteral("veja")); },
         QStringLiteral(
             R"(window.WAPI.sendLinkWithAutoPreview("5511987654321@c.us", "https://v/1", "veja"))"),
         TRunMode::Direct},
        {"SendLocation",
         [&](auto& c) {
             // The coordinates are written unquoted, as numbers, unlike every other argument.
             c.SendLocation(n, QStringLiteral("-23.5505"), QStringLiteral("-46.6333"),
                            QStringLiteral("aqui"));
         },
         QStringLiteral(R"(window.WAPI.sendLocation("5511987654321@c.us", -23.5505, -46.6333, "aqui"))"),
         TRunMode::Direct},
        {"ReadMessages", [&](auto& c) { c.ReadMessages(n); },
         QStringLiteral(R"(window.WAPI.sendSeen("5511987654321@c.us"))"), TRunMode::Deferred},
        {"DeleteMessages", [&](auto& c) { c.DeleteMessages(n); },
         QStringLiteral(R"(window.WAPI.deleteConversation("5511987654321@c.us"))"), TRunMode::Deferred},
        {"CleanChat", [&](auto& c) { c.CleanChat(n); },
         QStringLiteral(R"(window.WAPI.clearChat("5511987654321@c.us");)"), TRunMode::Direct},
        {"getStatus", [&](auto& c) { c.getStatus(n); },
         QStringLiteral(R"(window.WAPI.getStatus("5511987654321@c.us");)"), TRunMode::Direct},
        {"GetProfilePicThumbURL", [&](auto& c) { c.GetProfilePicThumbURL(QStringLiteral("https://pps/x")); },
         QStringLiteral(R"(window.WAPI.teste("https://pps/x");)"), TRunMode::Deferred},
        {"GetAllContacts", [&](auto& c) { c.GetAllContacts(false); },
         QStringLiteral("window.WAPI.getAllContacts();"), TRunMode::Direct},
        {"GetAllGroups", [&](auto& c) { c.GetAllGroups(false); },
         QStringLiteral("window.WAPI.getAllGroups();"), TRunMode::Deferred},
        {"GetAllChats", [&](auto& c) { c.GetAllChats(); }, QStringLiteral("window.WAPI.getAllChats();"),
         TRunMode::Deferred},
        {"GetUnreadMessages", [&](auto& c) { c.GetUnreadMessages(); },
         QStringLiteral(
             R"(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)"),
         TRunMode::Deferred},
        {"GetBatteryLevel", [&](auto& c) { c.GetBatteryLevel(); },
         QStringLiteral("window.WAPI.getBatteryLevel();"), TRunMode::Deferred},
        {"GetMyNumber", [&](auto& c) { c.GetMyNumber(); }, QStringLiteral("getMyNumber();"),
         TRunMode::Deferred},
        {"getWhatsappVersion", [&](auto& c) { c.getWhatsappVersion(n); },
         QStringLiteral("window.WAPI.checkWhatsappVersion()"), TRunMode::Direct},
        {"CheckIsValidNumber", [&](auto& c) { c.CheckIsValidNumber(n); },
         QStringLiteral(
             R"(window.WAPI.isValidNumber("5511987654321@c.us").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)"),
         TRunMode::Deferred},
        {"NewCheckIsValidNumber", [&](auto& c) { c.NewCheckIsValidNumber(n); },
         QStringLiteral(R"(window.WAPI.checkNumberStatus("5511987654321@c.us");)"), TRunMode::Deferred},
        {"CheckDelivered", [&](auto& c) { c.CheckDelivered(); },
         QStringLiteral("window.WAPI.getDelivered();"), TRunMode::Deferred},
        {"CheckIsConnected", [&](auto& c) { c.CheckIsConnected(); },
         QStringLiteral("window.WAPI.isConnected();"), TRunMode::Deferred},
        {"CheckLoggedIn", [&](auto& c) { c.CheckLoggedIn(); }, QStringLiteral("WAPI.isLoggedIn();"),
         TRunMode::Deferred},
        {"checkUpdateVersion", [&](auto& c) { c.checkUpdateVersion(); }, QStringLiteral("updateVerify();"),
         TRunMode::Deferred},
        {"fGetMe", [&](auto& c) { c.fGetMe(); }, QStringLiteral("window.WAPI.getMe();"), TRunMode::Direct},
        {"setNewName", [&](auto& c) { c.setNewName(QStringLiteral("Loja")); },
         QStringLiteral(R"(window.WAPI.setMyName("Loja");)"), TRunMode::Direct},
        {"setNewStatus", [&](auto& c) { c.setNewStatus(QStringLiteral("Aberto")); },
         QStringLiteral(R"(window.WAPI.setMyStatus("Aberto");)"), TRunMode::Direct},
        {"postStatus", [&](auto& c) { c.postStatus(QStringLiteral("AAAA\r\nBBBB")); },
         QStringLiteral(R"(window.WAPI.postStatus("AAAABBBB");)"), TRunMode::Direct},
        {"Logout", [&](auto& c) { c.Logout(); }, QStringLiteral("localStorage.clear(); location.reload();"),
         TRunMode::Direct},
        {"CreateGroup", [&](auto& c) { c.CreateGroup(QStringLiteral("Clientes"), n); },
         QStringLiteral(
             R"(window.WAPI.createGroup("Clientes", "5511987654321@c.us");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)"),
         TRunMode::Direct},
        {"GroupAddParticipant", [&](auto& c) { c.GroupAddParticipant(g, n); },
         QStringLiteral(
             R"(window.WAPI.addParticipant("120363-456@g.us", "5511987654321@c.us");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("120363-456@g.us"); }, 3000);)"),
         TRunMode::Direct},
        {"GroupRemoveParticipant", [&](auto& c) { c.GroupRemoveParticipant(g, n); },
         QStringLiteral(
             R"(window.WAPI.removeParticipant("120363-456@g.us", "5511987654321@c.us");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("120363-456@g.us"); }, 3000);)"),
         TRunMode::Direct},
        {"GroupPromoteParticipant", [&](auto& c) { c.GroupPromoteParticipant(g, n); },
         QStringLiteral(
             R"(window.WAPI.promoteParticipant("120363-456@g.us", "5511987654321@c.us");setTimeout(function(){ window.WAPI.getGroupAdmins("120363-456@g.us"); }, 3000);)"),
         TRunMode::Direct},
        {"GroupDemoteParticipant", [&](auto& c) { c.GroupDemoteParticipant(g, n); },
         QStringLiteral(
             R"(window.WAPI.demoteParticipant("120363-456@g.us", "5511987654321@c.us");setTimeout(function(){ window.WAPI.getGroupAdmins("120363-456@g.us"); }, 3000);)"),
         TRunMode::Direct},
        {"GroupLeave", [&](auto& c) { c.GroupLeave(g); },
         QStringLiteral(R"(window.WAPI.leaveGroup("120363-456@g.us");)"), TRunMode::Direct},
        {"GroupDelete", [&](auto& c) { c.GroupDelete(g); },
         QStringLiteral(
             R"(window.WAPI.deleteConversation("120363-456@g.us");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)"),
         TRunMode::Direct},
        {"GroupJoinViaLink", [&](auto& c) { c.GroupJoinViaLink(QStringLiteral("https://chat/AbC")); },
         QStringLiteral(
             R"(window.WAPI.joinGroupViaLink("https://chat/AbC");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)"),
         TRunMode::Direct},
        {"getGroupInviteLink", [&](auto& c) { c.getGroupInviteLink(g); },
         QStringLiteral(R"(window.WAPI.getGroupInviteLink("120363-456@g.us");)"), TRunMode::Direct},
        {"revokeGroupInviteLink", [&](auto& c) { c.revokeGroupInviteLink(g); },
         QStringLiteral(R"(window.WAPI.revokeGroupInviteLink("120363-456@g.us");)"), TRunMode::Direct},
        {"listGroupContacts", [&](auto& c) { c.listGroupContacts(g); },
         QStringLiteral(R"(window.WAPI.getGroupParticipantIDs("120363-456@g.us");)"), TRunMode::Direct},
        {"listGroupAdmins", [&](auto& c) { c.listGroupAdmins(g); },
         QStringLiteral(R"(window.WAPI.getGroupAdmins("120363-456@g.us");)"), TRunMode::Direct},
    };
    // Each case gets its own fake and catalogue, so a flag left by an earlier case, such as an
    // outstanding contacts request, cannot suppress a later script.
    for (const Case& c : cases) {
        ConsoleFake fresh;
        CommandCatalogue catalogue(fresh, fresh.notices);
        c.call(catalogue);
        // ASSERT_EQ returns from the test body on failure, so the [0] reads below never run on an
        // empty list.
        ASSERT_EQ(fresh.scripts.size(), 1) << c.name;
        EXPECT_EQ(fresh.scripts[0], c.script) << c.name;
        EXPECT_EQ(fresh.modes[0], c.mode) << c.name;
    }
}

// Every operation in the list checks the connection itself and throws ConsoleNotConnected before
// building its script.
TEST_F(CommandCatalogueTest, checkingOperationsRefuseBeforeBuildingWhenNotConnected) {
    host.connected = false;
    const std::function<void()> checking[] = {
        [&] {
            catalogue.SendBase64(QStringLiteral("AA"), kNumber, QStringLiteral("a"), QStringLiteral("t"));
        },
        [&] { catalogue.SendButtons(kNumber, QStringLiteral("t"), QStringLiteral("[]")); },
        [&] { catalogue.SendImgButtons(kNumber, QStringLiteral("AA"), QStringLiteral("[]")); },
        [&] {
            catalogue.SendButtonList(kNumber, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                     QStringLiteral("[]"), {});
        },
        [&] { catalogue.SendContact(kNumber, kNumber); },
        [&] { catalogue.SendLinkPreview(kNumber, QStringLiteral("https://x"), QStringLiteral("t")); },
        [&] {
            catalogue.SendLocation(kNumber, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("t"));
        },
        [&] { catalogue.CheckIsValidNumber(kNumber); },
        [&] { catalogue.NewCheckIsValidNumber(kNumber); },
        [&] { catalogue.CreateGroup(QStringLiteral("g"), kNumber); },
        [&] { catalogue.GroupAddParticipant(kGroup, kNumber); },
        [&] { catalogue.GroupRemoveParticipant(kGroup, kNumber); },
        [&] { catalogue.GroupPromoteParticipant(kGroup, kNumber); },
        [&] { catalogue.GroupDemoteParticipant(kGroup, kNumber); },
        [&] { catalogue.GroupLeave(kGroup); },
        [&] { catalogue.GroupDelete(kGroup); },
        [&] { catalogue.GroupJoinViaLink(QStringLiteral("https://x")); },
    };
    // Each call must throw; the list is checked as a whole afterwards.
    for (const auto& call : checking)
        EXPECT_THROW(call(), ConsoleNotConnected);
    // An empty list shows the throw comes before any script reaches the host.
    EXPECT_TRUE(host.scripts.isEmpty());

    // The others leave the refusal to ExecuteJS, which the fake does not refuse.
    catalogue.Send(kNumber, QStringLiteral("t"));
    catalogue.SendSurvey(kGroup, QStringLiteral("t"), QStringLiteral("{}"));
    catalogue.getGroupInviteLink(kGroup);
    catalogue.listGroupAdmins(kGroup);
    // Four scripts show that these four calls check nothing themselves.
    EXPECT_EQ(host.scripts.size(), 4);
    // The refusal text is fixed and compared verbatim.
    EXPECT_EQ(ConsoleNotConnected::text(), u"Você não está conectado ao Servidor de serviço");
}

// Send applies these text rules: CR LF becomes the escape \n, a lone LF becomes <br>, a lone CR is
// dropped, and leading and trailing spaces and tabs are trimmed. Quotes and tabs are escaped and
// an apostrophe is kept. Example "\r\r\ntexto\r": the first CR is dropped, CR LF becomes \n and
// the trailing CR is dropped, giving \ntexto.
TEST_F(CommandCatalogueTest, messageTextKeepsThePagesLineBreakConventions) {
    struct Case {
        QString text;
        QString inserted;
    };
    const Case cases[] = {
        {QStringLiteral("Diga \"sim\"\r\nobrigado"), QStringLiteral(R"(Diga \"sim\"\nobrigado)")},
        {QStringLiteral("\n\n\n"), QStringLiteral("<br><br><br>")},
        {QStringLiteral("Olá   \t "), QStringLiteral("Olá")},
        {QStringLiteral("  fim\r\n"), QStringLiteral(R"(fim\n)")},
        {QStringLiteral("a\rb"), QStringLiteral("ab")},
        {QStringLiteral("\r\r\ntexto\r"), QStringLiteral(R"(\ntexto)")},
        {QStringLiteral("col1\tcol2"), QStringLiteral(R"(col1\tcol2)")},
        {QStringLiteral("it's"), QStringLiteral("it's")},
    };
    for (const Case& c : cases) {
        // Clearing before each Send lets only() see just that call's script.
        host.scripts.clear();
        catalogue.Send(kNumber, c.text);
        EXPECT_EQ(only(), QStringLiteral(R"(window.WAPI.sendMessageToID("5511987654321@c.us",")") +
                              c.inserted + QStringLiteral(R"("))"))
            << c.text.toStdString();
    }
}

// Covers text shaped to close the literal and add code, Windows paths, a trailing backslash,
// placeholder-like tokens, U+2028, U+2029, control characters and non-BMP characters. Each must
// decode back to the same text while the code around it stays unchanged.
TEST_F(CommandCatalogueTest, typedTextReachesThePageFunctionExactlyAsTyped) {
    const QString texts[] = {
        QStringLiteral(R"(\"); window.pwned = 1; //)"),
        QStringLiteral(R"(C:\notas\nova)"),
        QStringLiteral(R"(fim com barra\)"),
        QStringLiteral(R"(<#MSG_PHONE#> e <#msg_corpo#>)"),
        QString(QChar(0x2028)) + QStringLiteral("linha") + QChar(0x0001) + QChar(0x001F) + QChar(0x2029) +
            QStringLiteral("fim"),
        QStringLiteral("emoji 😀 ç"),
    };
    for (const QString& text : texts) {
        host.scripts.clear();
        // The same text is used for every argument, so each slot of each template is checked.
        catalogue.Send(text, text);
        catalogue.SendLinkPreview(text, text, text);
        catalogue.setNewName(text);
        catalogue.setNewStatus(text);
        catalogue.CreateGroup(text, text);
        catalogue.SendBase64(text, text, text, text);
        ASSERT_EQ(host.scripts.size(), 6);

        // The expected file name is what follows the last backslash or slash, or the whole text
        // when neither occurs, because lastIndexOf gives -1 and -1 + 1 is 0. Example:
        // "C:\notas\nova" gives "nova", while "fim com barra\" gives an empty name.
        const QString fileName = text.mid(std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/')) + 1);
        const struct {
            QString code;
            QStringList strings;
        } expected[] = {
            {QStringLiteral(R"(window.WAPI.sendMessageToID("$","$"))"), {text, text}},
            {QStringLiteral(R"(window.WAPI.sendLinkWithAutoPreview("$", "$", "$"))"), {text, text, text}},
            {QStringLiteral(R"(window.WAPI.setMyName("$");)"), {text}},
            {QStringLiteral(R"(window.WAPI.setMyStatus("$");)"), {text}},
            {QStringLiteral(
                 R"(window.WAPI.createGroup("$", "$");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)"),
             {text, text}},
            {QStringLiteral(R"(window.WAPI.sendImage("$","$", "$", "$"))"), {text, text, fileName, text}},
        };
        // Code equal to the template with "$" in each slot means no argument text ended up outside
        // its literal.
        for (int i = 0; i < 6; ++i) {
            const ParsedScript parsed = parseScript(host.scripts[i]);
            ASSERT_TRUE(parsed.valid) << host.scripts[i].toStdString();
            EXPECT_EQ(parsed.code, expected[i].code) << host.scripts[i].toStdString();
            EXPECT_EQ(parsed.strings, expected[i].strings) << host.scripts[i].toStdString();
        }
    }
}

// Placeholders are filled in a single pass: values that look like placeholders are inserted
// literally and never expanded.
TEST_F(CommandCatalogueTest, placeholdersAreFilledInOnePass) {
    // The arguments are data, phone, path and caption. The path holds no slash, so the whole of it
    // becomes the file name.
    catalogue.SendBase64(QStringLiteral("QUJD"), QStringLiteral("<#MSG_CORPO#>"),
                         QStringLiteral("<#MSG_BASE64#>"),
                         QStringLiteral("<#MSG_PHONE#><#msg_nomearquivo#>"));
    EXPECT_EQ(
        only(),
        QStringLiteral(
            R"(window.WAPI.sendImage("QUJD","<#MSG_CORPO#>", "<#MSG_BASE64#>", "<#MSG_PHONE#><#msg_nomearquivo#>"))"));

    // Keys match case-insensitively, so <#a#> and <#A#> both take x. B's value "<#a#>" fills <#b#>
    // and stays as it is, and the unterminated "<#c" is left alone.
    EXPECT_EQ(fillTemplate(u"<#a#>-<#A#>-<#b#>-<#c", {{u"A", u"x"}, {u"B", u"<#a#>"}}), u"x-x-<#a#>-<#c");
    // ReplaceTag accepts the tag with or without its angle brackets and matches either case.
    EXPECT_EQ(ReplaceTag(QStringLiteral("(<#TAG#>,<#tag#>)"), QStringLiteral("#TAG#"), QStringLiteral("v")),
              u"(v,v)");
    EXPECT_EQ(ReplaceTag(QStringLiteral("(<#TAG#>)"), QStringLiteral("<#TAG#>"), QStringLiteral("v")),
              u"(v)");
}

// SendBase64 trims the data and the id, removes every line break inside the data, and keeps only
// the file name of the path, spaces included.
TEST_F(CommandCatalogueTest, sendBase64TakesTheFileNameAndJoinsTheLines) {
    catalogue.SendBase64(QStringLiteral("  data:application/pdf;base64,QUJD\r\nREVG\nR0g=\r\n"),
                         QStringLiteral(" 5511@c.us "), QStringLiteral("/home/loja/notas/nota fiscal.pdf"),
                         QStringLiteral("segue"));
    // A Windows path is cut at its last backslash, and an empty caption is accepted.
    catalogue.SendBase64(QStringLiteral("AA"), kNumber, QStringLiteral(R"(C:\QORVA\Notas\NF 12.xml)"), {});
    ASSERT_EQ(host.scripts.size(), 2);
    EXPECT_EQ(
        host.scripts[0],
        QStringLiteral(
            R"(window.WAPI.sendImage("data:application/pdf;base64,QUJDREVGR0g=","5511@c.us", "nota fiscal.pdf", "segue"))"));
    // Index 2 is the file-name literal.
    EXPECT_EQ(parseScript(host.scripts[1]).strings.value(2), u"NF 12.xml");
}

// A coordinate is trimmed and a decimal comma is read as a point, so " -23,5505 " is written as
// -23.5505 while "10" stays 10.
TEST_F(CommandCatalogueTest, coordinatesMustBeNumbers) {
    catalogue.SendLocation(kNumber, QStringLiteral(" -23,5505 "), QStringLiteral("10"), {});
    EXPECT_EQ(only(), QStringLiteral(R"(window.WAPI.sendLocation("5511987654321@c.us", -23.5505, 10, ""))"));
    // Empty text, letters, text that would end the call early, a value overflowing to infinity,
    // nan, hex and more than one comma are all refused. Each is tried in both positions.
    for (const char* bad : {"", "abc", "1); alert(1", "1e999", "nan", "0x10", "1,2,3"}) {
        EXPECT_THROW(catalogue.SendLocation(kNumber, QString::fromUtf8(bad), QStringLiteral("1"), {}),
                     CommandArgumentError)
            << bad;
        EXPECT_THROW(catalogue.SendLocation(kNumber, QStringLiteral("1"), QString::fromUtf8(bad), {}),
                     CommandArgumentError)
            << bad;
    }
    // Only the valid call above reached the host; every refusal came before queuing.
    EXPECT_EQ(host.scripts.size(), 1);
}

TEST_F(CommandCatalogueTest, jsonArgumentsMustParseAndAreWrittenAnew) {
    catalogue.SendButtons(kNumber, QStringLiteral("t"), QStringLiteral("[ {\"text\" : \"a\u2028b\"} ]\n"));
    EXPECT_EQ(only(),
              QStringLiteral(R"(window.WAPI.sendButtons("5511987654321@c.us","t",[{"text":"a\u2028b"}]))"));
    // The refused inputs are empty text, text closing the call and adding statements, a bare call,
    // a lone JSON string, an extra closing brace and a trailing comma. Each goes through all three
    // JSON-taking operations.
    const char* bad[] = {"", "[1]); window.pwned=1; ([", "alert(1)", "\"texto\"", "{\"a\":1}}", "[1,]"};
    for (const char* json : bad) {
        EXPECT_THROW(catalogue.SendButtons(kNumber, QStringLiteral("t"), QString::fromUtf8(json)),
                     CommandArgumentError)
            << json;
        EXPECT_THROW(catalogue.SendSurvey(kGroup, QStringLiteral("t"), QString::fromUtf8(json)),
                     CommandArgumentError)
            << json;
        EXPECT_THROW(catalogue.SendButtonList(kNumber, QStringLiteral("a"), QStringLiteral("b"),
                                              QStringLiteral("c"), QString::fromUtf8(json), {}),
                     CommandArgumentError)
            << json;
    }
    // Only the valid call above produced a script.
    EXPECT_EQ(host.scripts.size(), 1);
}

// GetAllContacts(false) marks a request outstanding, and while the mark stands further such calls
// queue nothing. Passing true clears the mark without sending anything.
TEST_F(CommandCatalogueTest, contactsRequestIsSentOnceUntilReleased) {
    catalogue.GetAllContacts(false);
    catalogue.GetAllContacts(false);
    EXPECT_EQ(host.scripts.size(), 1);
    EXPECT_TRUE(catalogue.gettingContact());

    host.trace.clear();
    host.tracePending = true;
    catalogue.GetAllContacts(true);
    EXPECT_FALSE(catalogue.gettingContact());
    // The release processes messages, notifies Th_Initialized, then processes messages again, in
    // exactly this order.
    EXPECT_EQ(host.trace,
              (QStringList{QStringLiteral("processMessages"), QStringLiteral("notify Th_Initialized -"),
                           QStringLiteral("processMessages")}));
    host.tracePending = false;
    EXPECT_EQ(host.scripts.size(), 1);

    // After the release, a new request goes out.
    catalogue.GetAllContacts(false);
    EXPECT_EQ(host.scripts.size(), 2);

    catalogue.GetAllContacts(false);
    catalogue.GetAllGroups(true); // releases the contacts request the same way
    EXPECT_FALSE(catalogue.gettingContact());
    // Still two scripts: neither the held call nor GetAllGroups(true) queued anything.
    EXPECT_EQ(host.scripts.size(), 2);
}

// A request is marked outstanding only once its script has reached the host. When ExecuteJS
// throws, both flags stay clear and a later call is not suppressed.
TEST_F(CommandCatalogueTest, aRequestThatNeverWentOutIsNotOutstanding) {
    host.executeThrows = true;
    EXPECT_THROW(catalogue.GetAllContacts(false), ConsoleNotConnected);
    EXPECT_THROW(catalogue.GetAllChats(), ConsoleNotConnected);
    EXPECT_FALSE(catalogue.gettingContact());
    EXPECT_FALSE(catalogue.gettingChats());
    host.executeThrows = false;
    catalogue.GetAllChats();
    catalogue.GetAllChats();
    EXPECT_EQ(host.scripts.size(), 1);
    // chatsAnswered clears the chats mark, letting the next GetAllChats send again.
    catalogue.chatsAnswered();
    catalogue.GetAllChats();
    EXPECT_EQ(host.scripts.size(), 2);
}

// The id is trimmed once and used for both scripts, sendSeen first, both run Deferred.
TEST_F(CommandCatalogueTest, readAndDeleteSendsBothWithTheTrimmedId) {
    catalogue.ReadMessagesAndDelete(QStringLiteral("  5511@c.us\t"));
    EXPECT_EQ(host.scripts, (QStringList{QStringLiteral(R"(window.WAPI.sendSeen("5511@c.us"))"),
                                         QStringLiteral(R"(window.WAPI.deleteConversation("5511@c.us"))")}));
    EXPECT_EQ(host.modes, (QList<TRunMode>{TRunMode::Deferred, TRunMode::Deferred}));
}

TEST(JsText, escapesForADoubleQuotedString) {
    EXPECT_EQ(jsStringContent(u"a\"b\\c\r\n\t\b\f\x01"), uR"(a\"b\\c\r\n\t\b\f\u0001)");
    // A lone high surrogate is written as an escape, while a valid pair is kept raw.
    EXPECT_EQ(jsStringContent(QString(QChar(0xD800)).append(u'x')), u"\\ud800x"); // an unpaired surrogate
    EXPECT_EQ(jsStringContent(u"😀"), u"😀");                                       // a pair stays
    // With the flag set the length is 9: one for a, two for the escaped quote, six for the U+2028
    // escape and none for the CR LF pair.
    EXPECT_EQ(jsStringContentLength(u"a\"\u2028\r\n", true), 1 + 2 + 6);
    // EscapeJSText follows Send's line rules: backslash doubled, CR LF turned into \n, quote
    // escaped, lone LF turned into <br>.
    EXPECT_EQ(EscapeJSText(u"\\\r\n\"\n"), uR"(\\\n\"<br>)");
}

TEST_F(CommandCatalogueTest, largeDataGoesInPiecesUnderAKeyOfItsOwn) {
    // Over a megabyte of data with line breaks and characters that need escapes, split wherever the
    // pieces fall; two sends in flight keep apart.
    QString data = QStringLiteral("data:image/png;base64,");
    // Builds about 2.5 million UTF-16 units of "QUJD". Every thousandth step appends CR LF, a
    // quote, a backslash and a surrogate-pair emoji, so pieces are cut among characters that need
    // escapes.
    for (int i = 0; data.size() < 2'500'000; ++i)
        data += i % 1000 == 999 ? QStringLiteral("\r\n\"\\\U0001F600") : QStringLiteral("QUJD");
    catalogue.SendBase64(data, kNumber, QStringLiteral("foto.png"), QStringLiteral("legenda"));
    // The same data is sent a second time; each send must get its own key.
    catalogue.SendImgButtons(kNumber, data, QStringLiteral("[]"));

    QString joined;
    QStringList keys;
    QStringList calls;
    // Walks the scripts in order. Push scripts add their second literal to the running text. A
    // call script closes one send: its first literal is the key, and the collected text must equal
    // the data with CR and LF removed.
    for (const QString& script : host.scripts) {
        const ParsedScript parsed = parseScript(script);
        ASSERT_TRUE(parsed.valid);
        // A push script is recognised by its code shape, with the literals reduced to "$".
        if (parsed.code.contains(u".push(\"$\")")) {
            joined += parsed.strings.value(1);
        } else if (parsed.code.contains(u"__qorvaText(\"$\").then(")) {
            calls += script;
            keys += parsed.strings.value(0);
            EXPECT_EQ(joined, QString(data).remove(u'\r').remove(u'\n'));
            joined.clear();
        }
    }
    ASSERT_EQ(calls.size(), 2);
    // Distinct keys keep the pieces of the two sends apart.
    EXPECT_NE(keys[0], keys[1]);
    // The page assembles the text under the key first; the assembled value d then becomes
    // sendImage's first argument.
    EXPECT_TRUE(calls[0].startsWith(u"window.__qorvaText(\""));
    EXPECT_TRUE(calls[0].endsWith(u".then(function(d){return window.WAPI.sendImage(d,\"5511987654321@c.us\", "
                                  u"\"foto.png\", \"legenda\");})"));
    // More than six scripts in all confirms the data went out in several pieces rather than
    // inline.
    EXPECT_GT(host.scripts.size(), 6);
}
