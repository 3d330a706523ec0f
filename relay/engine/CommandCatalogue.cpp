/*
 * Turns each relay command into one script call for the page and runs it through PageChannel.
 * Every public method first prepares its inputs: free text goes through prepareFreeText,
 * coordinates become bare numbers, and buttons, rows and surveys are reparsed as JSON.
 * fillTemplate then writes those values into a fixed template's <#NAME#> placeholders, and the
 * script goes out with a run mode or an answer handler. Data longer than PageText::kPieceChars is
 * passed to the page first under a key, and the call names it there. FgettingContact and
 * FgettingChats stop a second contacts or chats request while one is out, and releaseContacts
 * clears the contact flag.
 */
#include "relay/engine/CommandCatalogue.h"

#include "common/text/TextRoutines.h"
#include "relay/engine/ConsoleNotices.h"
#include "relay/engine/JsText.h"
#include "relay/engine/LargeBuffer.h"
#include "relay/engine/PageText.h"

#include <QJsonDocument>
#include <QVarLengthArray>

#include <cmath>

namespace {

// ---- Templates. Exact texts: spaces, quotes and final semicolons are the page's business.

constexpr QStringView kSend = uR"js(window.WAPI.sendMessageToID("<#MSG_PHONE#>","<#MSG_CORPO#>"))js";
// Placeholders are <#NAME#>. A placeholder is matched to an argument's tag with case ignored, and
// one with no matching argument is left in the text as it stands.
constexpr QStringView kSendBase64 =
    uR"js(window.WAPI.sendImage("<#MSG_BASE64#>","<#MSG_PHONE#>", "<#MSG_NOMEARQUIVO#>", "<#MSG_CORPO#>"))js";
constexpr QStringView kSendButtons =
    uR"js(window.WAPI.sendButtons("<#MSG_PHONE#>","<#MSG_TITLE#>",<#MSG_BUTTONS#>))js";
constexpr QStringView kSendImgButtons =
    uR"js(window.WAPI.sendImgButtons("<#MSG_PHONE#>","<#MSG_BASE64#>",<#MSG_BUTTONS#>))js";
constexpr QStringView kSendButtonList =
    uR"js(window.WAPI.sendOptions("<#MSG_PHONE#>","<#MSG_TITLE1#>","","<#MSG_TITLE2#>","<#MSG_TITLEBUTTON#>",<#MSG_ROWS#>))js";
constexpr QStringView kSendSurvey =
    uR"js(window.WAPI.sendSurvey("<#MSG_GROUPID#>","<#MSG_TITLE#>", <#MSG_SURVEY#>))js";
constexpr QStringView kSendContact = uR"js(window.WAPI.sendContact("<#MSG_PHONE_DEST#>","<#MSG_PHONE#>");)js";
constexpr QStringView kSendLinkPreview =
    uR"js(window.WAPI.sendLinkWithAutoPreview("<#MSG_PHONE#>", "<#MSG_LINK#>", "<#MSG_CORPO#>"))js";
constexpr QStringView kSendLocation =
    uR"js(window.WAPI.sendLocation("<#MSG_PHONE#>", <#MSG_LAT#>, <#MSG_LNG#>, "<#MSG_CORPO#>"))js";
constexpr QStringView kReadMessages = uR"js(window.WAPI.sendSeen("<#MSG_PHONE#>"))js";
constexpr QStringView kDeleteMessages = uR"js(window.WAPI.deleteConversation("<#MSG_PHONE#>"))js";
constexpr QStringView kCleanChat = uR"js(window.WAPI.clearChat("<#PHONE#>");)js";
constexpr QStringView kGetStatus = uR"js(window.WAPI.getStatus("<#PHONE#>");)js";
constexpr QStringView kGetProfilePicThumbURL = uR"js(window.WAPI.teste("<#PROFILE_PICTHUMB_URL#>");)js";

constexpr QStringView kGetAllContacts = u"window.WAPI.getAllContacts();";
constexpr QStringView kGetAllGroups = u"window.WAPI.getAllGroups();";
constexpr QStringView kGetAllChats = u"window.WAPI.getAllChats();";
constexpr QStringView kGetUnreadMessages =
    uR"js(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)js";
constexpr QStringView kGetBatteryLevel = u"window.WAPI.getBatteryLevel();";
constexpr QStringView kGetMyNumber = u"getMyNumber();";
constexpr QStringView kGetWhatsappVersion = u"window.WAPI.checkWhatsappVersion()";
// Both the result and the error are reported back through SetConsoleMessage under the same
// "GetCheckIsValidNumber" name, so the receiver tells them apart by the JSON alone.
constexpr QStringView kCheckIsValidNumber =
    uR"js(window.WAPI.isValidNumber("<#MSG_PHONE#>").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)js";
constexpr QStringView kNewCheckIsValidNumber = uR"js(window.WAPI.checkNumberStatus("<#PHONE#>");)js";
constexpr QStringView kCheckDelivered = u"window.WAPI.getDelivered();";
constexpr QStringView kCheckIsConnected = u"window.WAPI.isConnected();";
constexpr QStringView kCheckLoggedIn = u"WAPI.isLoggedIn();";
constexpr QStringView kCheckUpdateVersion = u"updateVerify();";
constexpr QStringView kGetMe = u"window.WAPI.getMe();";
constexpr QStringView kSetNewName = uR"js(window.WAPI.setMyName("<#NEW_NAME#>");)js";
constexpr QStringView kSetNewStatus = uR"js(window.WAPI.setMyStatus("<#NEW_STATUS#>");)js";
constexpr QStringView kPostStatus = uR"js(window.WAPI.postStatus("<#POST_STATUS#>");)js";
// Clears the page's localStorage and reloads it, which drops whatever login the page kept there.
constexpr QStringView kLogout = u"localStorage.clear(); location.reload();";

// After the action, the page reads the group list again 3000 ms later. The result therefore
// arrives as that list. The participant and admin templates below follow the same pattern.
constexpr QStringView kCreateGroup =
    uR"js(window.WAPI.createGroup("<#GROUP_NAME#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js";
constexpr QStringView kGroupAddParticipant =
    uR"js(window.WAPI.addParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)js";
constexpr QStringView kGroupRemoveParticipant =
    uR"js(window.WAPI.removeParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)js";
constexpr QStringView kGroupPromoteParticipant =
    uR"js(window.WAPI.promoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)js";
constexpr QStringView kGroupDemoteParticipant =
    uR"js(window.WAPI.demoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)js";
constexpr QStringView kGroupLeave = uR"js(window.WAPI.leaveGroup("<#GROUP_ID#>");)js";
constexpr QStringView kGroupDelete =
    uR"js(window.WAPI.deleteConversation("<#GROUP_ID#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js";
constexpr QStringView kGroupJoinViaLink =
    uR"js(window.WAPI.joinGroupViaLink("<#GROUP_LINK#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)js";
constexpr QStringView kGetGroupInviteLink = uR"js(window.WAPI.getGroupInviteLink("<#GROUP_ID#>");)js";
constexpr QStringView kRevokeGroupInviteLink = uR"js(window.WAPI.revokeGroupInviteLink("<#GROUP_ID#>");)js";
constexpr QStringView kListGroupContacts = uR"js(window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>");)js";
constexpr QStringView kListGroupAdmins = uR"js(window.WAPI.getGroupAdmins("<#GROUP_ID#>");)js";

// The placeholder of a command's data, quoted, and what stands there when the data waits in the
// page (see PageText).
constexpr QStringView kQuotedData = u"\"<#MSG_BASE64#>\"";
// The quotes belong to kQuotedData, so replacing it leaves a bare name and not a string. For
// example, sendImage("<#MSG_BASE64#>","<#MSG_PHONE#>", ...) becomes sendImage(d,"<#MSG_PHONE#>",
// ...).
constexpr QStringView kWaitingData = u"d";

// ---- Argument preparation

qsizetype argumentLength(const TCommandArgument& argument) {
    // This must count exactly the characters that appendArgument writes for the same form.
    // fillTemplate reserves the sum of these counts, so any difference makes its single reserve
    // wrong.
    switch (argument.form) {
    case TArgumentForm::Verbatim:
        return argument.value.size();
    case TArgumentForm::Quoted:
        return jsStringContentLength(trimmedBlanks(argument.value));
    case TArgumentForm::QuotedJoined:
        return jsStringContentLength(trimmedBlanks(argument.value), true);
    }
    // Reached only for a form value outside the listed cases, which then counts as zero
    // characters.
    return 0;
}

// Quoted forms are trimmed of blanks before they are written. Verbatim values are written
// untouched, so any trimming or escaping must be done before they are passed.
void appendArgument(QString& out, const TCommandArgument& argument) {
    switch (argument.form) {
    case TArgumentForm::Verbatim:
        out.append(argument.value);
        return;
    case TArgumentForm::Quoted:
        appendJsStringContent(out, trimmedBlanks(argument.value));
        return;
    case TArgumentForm::QuotedJoined:
        appendJsStringContent(out, trimmedBlanks(argument.value), true);
        return;
    }
}

// Walks the template: literal stretches to onLiteral, placeholders that have an argument to
// onArgument.
template <class Literal, class Argument>
void walkTemplate(QStringView text, std::span<const TCommandArgument> arguments, Literal&& onLiteral,
                  Argument&& onArgument) {
    // Traced example: for "a<#X#>b" with an argument tagged "x", this calls onLiteral("a"), then
    // onArgument(x), then onLiteral("b").
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(u"<#", from);
        if (open < 0)
            break;
        // The search for "#>" starts after "<#", so the '#' of the opening cannot also close it,
        // and "<#>" is not read as an empty placeholder.
        const qsizetype close = text.indexOf(u"#>", open + 2);
        if (close < 0)
            break;
        const QStringView name = text.sliced(open + 2, close - open - 2);
        const TCommandArgument* match = nullptr;
        for (const TCommandArgument& argument : arguments) {
            // The first argument whose tag matches wins, so a later argument with the same tag is
            // never used.
            if (argument.tag.compare(name, Qt::CaseInsensitive) == 0) {
                match = &argument;
                break;
            }
        }
        if (!match) {
            // An unmatched placeholder goes out as literal text, together with the stretch before
            // it.
            onLiteral(text.sliced(from, close + 2 - from));
        } else {
            onLiteral(text.sliced(from, open - from));
            onArgument(*match);
        }
        from = close + 2;
    }
    // The rest of the text, including a "<#" that has no closing "#>", is passed on as a literal.
    onLiteral(text.sliced(from));
}

// A coordinate as an unquoted number. A comma is taken as the decimal separator when there is no
// point, as people type them here.
QString coordinate(const QString& value, const QString& name) {
    // Example: " -23,5 " is trimmed to "-23,5"; it has no point and one comma, so it becomes
    // "-23.5". "1,234,5" has two commas, is left alone and fails to parse.
    QString text = trimmedBlanks(value).toString();
    if (!text.contains(u'.') && text.count(u',') == 1)
        text.replace(u',', u'.');
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A non-finite result is rejected as well, so the script only ever receives a plain finite
    // number.
    if (!ok || !std::isfinite(number))
        throw CommandArgumentError(QStringLiteral("Coordenada inválida (%1): %2").arg(name, value));
    // Whole values print with no decimals, so "10.0" becomes "10". The 1e15 bound keeps the cast
    // to qint64 well inside its range.
    if (number == std::trunc(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    // Prints the shortest text that reads back as the same double. For example, "10.50" gives
    // "10.5", and 1e20 gives "1e+20".
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// Buttons, rows and surveys go in as script expressions: they must be JSON, and are written anew so
// that nothing but the JSON value reaches the script.
QString jsonArgument(const QString& value, const QString& name) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmedBlanks(value).toUtf8(), &error);
    // An empty text, a parse error, or a document that is neither an array nor an object throws
    // before anything is sent.
    if (error.error != QJsonParseError::NoError || (!document.isArray() && !document.isObject()))
        throw CommandArgumentError(QStringLiteral("JSON inválido em %1").arg(name));
    // Compact output drops the caller's whitespace, so "[ {\"a\": 1} ]" goes out as [{"a":1}].
    QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    // Legal in JSON strings, but line terminators to older script parsers.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

QStringView fileNamePart(QStringView path) {
    // Either slash counts, whichever comes last. With no slash both searches give -1, so the whole
    // text is kept. "C:\\x\\a.png" gives "a.png", and "dir/" gives an empty name.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.sliced(slash + 1);
}

} // namespace

QString ReplaceTag(const QString& templateText, QString tag, const QString& value) {
    // A missing '<' or '>' is added anywhere in the tag, so "#PHONE#" becomes "<#PHONE#>". Every
    // occurrence is then replaced with case ignored.
    if (!tag.contains(u'<'))
        tag.prepend(u'<');
    if (!tag.contains(u'>'))
        tag.append(u'>');
    QString out = templateText;
    out.replace(tag, value, Qt::CaseInsensitive);
    return out;
}

QString fillTemplate(QStringView templateText, std::span<const TCommandArgument> arguments) {
    // Texts that carry files are written once into a buffer reserved at its final size.
    constexpr qsizetype kLargeText = 4 * 1024 * 1024;
    // Two passes over the template: the first one only measures and the second one writes. The
    // result is therefore allocated once, at its final size.
    qsizetype size = 0;
    walkTemplate(
        templateText, arguments, [&](QStringView literal) { size += literal.size(); },
        [&](const TCommandArgument& argument) { size += argumentLength(argument); });
    QString out;
    out.reserve(size);
    // The threshold is in characters. 4 Mi characters is 8 MiB of QChar, and the hint receives the
    // size in bytes.
    if (size >= kLargeText)
        preferHugePages(out.data(), size * qsizetype(sizeof(QChar)));
    walkTemplate(
        templateText, arguments, [&](QStringView literal) { out.append(literal); },
        [&](const TCommandArgument& argument) { appendArgument(out, argument); });
    return out;
}

CommandCatalogue::CommandCatalogue(PageChannel& page, ConsoleNotices& notices)
    : m_page(page)
    , m_notices(notices) {}

// Only the methods that call this refuse to run while the page is not connected. They throw
// ConsoleNotConnected before any script is built or sent, and the others send in any case.
void CommandCatalogue::requireConnected() const {
    if (!m_page.isConnected())
        throw ConsoleNotConnected();
}

void CommandCatalogue::run(QStringView templateText, std::initializer_list<TCommandArgument> arguments,
                           TRunMode mode) {
    m_page.ExecuteJS(fillTemplate(templateText, arguments), mode);
}

void CommandCatalogue::runCall(const QString& script, TPageAnswerHandler answer) {
    // With a handler the script runs through ExecuteJSAnswered, which takes no run mode. Without
    // one it runs Direct.
    if (answer)
        m_page.ExecuteJSAnswered(script, std::move(answer));
    else
        m_page.ExecuteJS(script, TRunMode::Direct);
}

void CommandCatalogue::runWithData(QStringView templateText, QStringView data,
                                   std::initializer_list<TCommandArgument> arguments,
                                   TPageAnswerHandler answer) {
    // The size test uses the trimmed data. Data at or below kPieceChars is written straight into
    // the call as the MSG_BASE64 argument; the QuotedJoined form trims it again as it writes.
    const QStringView whole = trimmedBlanks(data);
    if (whole.size() <= PageText::kPieceChars) {
        // Eight arguments fit without a heap allocation. The callers here pass at most three
        // arguments plus the data.
        QVarLengthArray<TCommandArgument, 8> all(arguments.begin(), arguments.end());
        all.append({u"MSG_BASE64", data, TArgumentForm::QuotedJoined});
        runCall(fillTemplate(templateText, std::span(all.data(), all.size())), std::move(answer));
        return;
    }
    // Larger data goes to the page under a fresh key before the call runs. The call then refers to
    // it as "d", and PageText::takenBy wraps the call with the key.
    const QString key = PageText::newKey();
    m_page.passText(key, whole);
    QString call = templateText.toString();
    // This needs the template to hold the placeholder in quotes, exactly as in kQuotedData.
    // Otherwise nothing is replaced, and the unmatched <#MSG_BASE64#> stays in the script as text.
    call.replace(kQuotedData.toString(), kWaitingData.toString());
    runCall(PageText::takenBy(key, fillTemplate(call, arguments)), std::move(answer));
}

// ---- Messages and contacts

void CommandCatalogue::Send(const QString& vNum, const QString& vText, TPageAnswerHandler answer) {
    // No connection check here: the text is prepared and sent whether or not the page is
    // connected. It goes in Verbatim because prepareFreeText has already made it ready for the
    // script.
    const QString body = prepareFreeText(vText);
    runCall(fillTemplate(kSend, {{u"MSG_PHONE", vNum}, {u"MSG_CORPO", body, TArgumentForm::Verbatim}}),
            std::move(answer));
}

void CommandCatalogue::SendBase64(const QString& vBase64, const QString& vNum, const QString& vFileName,
                                  const QString& vText, TPageAnswerHandler answer) {
    requireConnected();
    const QString body = prepareFreeText(vText);
    // The file name is trimmed and cut to what follows the last slash or backslash, so no folder
    // path reaches the page.
    runWithData(kSendBase64, vBase64,
                {{u"MSG_PHONE", vNum},
                 {u"MSG_NOMEARQUIVO", fileNamePart(trimmedBlanks(vFileName))},
                 {u"MSG_CORPO", body, TArgumentForm::Verbatim}},
                std::move(answer));
}

void CommandCatalogue::SendButtons(const QString& phoneNumber, const QString& titleText,
                                   const QString& buttons) {
    requireConnected();
    const QString title = prepareFreeText(titleText);
    // A bad buttons JSON throws here, after the connection check and before anything is sent.
    const QString json = jsonArgument(buttons, QStringLiteral("buttons"));
    run(kSendButtons,
        {{u"MSG_PHONE", phoneNumber},
         {u"MSG_TITLE", title, TArgumentForm::Verbatim},
         {u"MSG_BUTTONS", json, TArgumentForm::Verbatim}},
        TRunMode::Direct);
}

void CommandCatalogue::SendImgButtons(const QString& phoneNumber, const QString& base64,
                                      const QString& buttons) {
    requireConnected();
    const QString json = jsonArgument(buttons, QStringLiteral("buttons"));
    // With no answer handler, runCall sends the script Direct.
    runWithData(kSendImgButtons, base64,
                {{u"MSG_PHONE", phoneNumber}, {u"MSG_BUTTONS", json, TArgumentForm::Verbatim}}, {});
}

void CommandCatalogue::SendButtonList(const QString& phoneNumber, const QString& titleText1,
                                      const QString& titleText2, const QString& titleButton,
                                      const QString& rows, const QString& etapa) {
    Q_UNUSED(etapa)
    requireConnected();
    const QString title1 = prepareFreeText(titleText1);
    const QString title2 = prepareFreeText(titleText2);
    const QString titleButtonText = prepareFreeText(titleButton);
    const QString json = jsonArgument(rows, QStringLiteral("rows"));
    run(kSendButtonList,
        {{u"MSG_PHONE", phoneNumber},
         {u"MSG_TITLE1", title1, TArgumentForm::Verbatim},
         {u"MSG_TITLE2", title2, TArgumentForm::Verbatim},
         {u"MSG_TITLEBUTTON", titleButtonText, TArgumentForm::Verbatim},
         {u"MSG_ROWS", json, TArgumentForm::Verbatim}},
        TRunMode::Direct);
}

void CommandCatalogue::SendSurvey(const QString& vGroupID, const QString& vTitle, const QString& vSurvey) {
    // No connection check here, unlike the other senders of structured content.
    const QString title = prepareFreeText(vTitle);
    const QString json = jsonArgument(vSurvey, QStringLiteral("survey"));
    run(kSendSurvey,
        {{u"MSG_GROUPID", vGroupID},
         {u"MSG_TITLE", title, TArgumentForm::Verbatim},
         {u"MSG_SURVEY", json, TArgumentForm::Verbatim}},
        TRunMode::Direct);
}

void CommandCatalogue::SendContact(const QString& vNumDest, const QString& vNum) {
    requireConnected();
    run(kSendContact, {{u"MSG_PHONE_DEST", vNumDest}, {u"MSG_PHONE", vNum}}, TRunMode::Direct);
}

void CommandCatalogue::SendLinkPreview(const QString& vNum, const QString& vLinkPreview,
                                       const QString& vText) {
    requireConnected();
    const QString body = prepareFreeText(vText);
    run(kSendLinkPreview,
        {{u"MSG_PHONE", vNum}, {u"MSG_LINK", vLinkPreview}, {u"MSG_CORPO", body, TArgumentForm::Verbatim}},
        TRunMode::Direct);
}

void CommandCatalogue::SendLocation(const QString& vNum, const QString& vLat, const QString& vLng,
                                    const QString& vText) {
    requireConnected();
    // Both coordinates are checked before anything is built. A bad latitude throws before the
    // longitude is read.
    const QString lat = coordinate(vLat, QStringLiteral("latitude"));
    const QString lng = coordinate(vLng, QStringLiteral("longitude"));
    const QString body = prepareFreeText(vText);
    run(kSendLocation,
        {{u"MSG_PHONE", vNum},
         {u"MSG_LAT", lat, TArgumentForm::Verbatim},
         {u"MSG_LNG", lng, TArgumentForm::Verbatim},
         {u"MSG_CORPO", body, TArgumentForm::Verbatim}},
        TRunMode::Direct);
}

void CommandCatalogue::ReadMessages(const QString& vID) {
    run(kReadMessages, {{u"MSG_PHONE", vID}}, TRunMode::Deferred);
}

void CommandCatalogue::DeleteMessages(const QString& vID) {
    run(kDeleteMessages, {{u"MSG_PHONE", vID}}, TRunMode::Deferred);
}

void CommandCatalogue::ReadMessagesAndDelete(const QString& vID) {
    // The id is trimmed once and the same text is used for both calls. The seen call is issued
    // before the delete call.
    const QString id = trimmedBlanks(vID).toString();
    ReadMessages(id);
    DeleteMessages(id);
}

void CommandCatalogue::CleanChat(const QString& vTelefone) {
    run(kCleanChat, {{u"PHONE", vTelefone}}, TRunMode::Direct);
}

void CommandCatalogue::getStatus(const QString& vTelefone) {
    run(kGetStatus, {{u"PHONE", vTelefone}}, TRunMode::Direct);
}

void CommandCatalogue::GetProfilePicThumbURL(const QString& AProfilePicThumbURL) {
    run(kGetProfilePicThumbURL, {{u"PROFILE_PICTHUMB_URL", AProfilePicThumbURL}}, TRunMode::Deferred);
}

// ---- The login session and the account

void CommandCatalogue::releaseContacts() {
    // The engine finishes its start-up through this: the contacts are not read at all.
    FgettingContact = false;
    // Pending messages are processed before Th_Initialized is announced.
    m_notices.processPendingMessages();
    m_notices.SendNotificationCenterDirect(TTypeHeader::Th_Initialized);
}

void CommandCatalogue::GetAllContacts(bool PIgnorarLeitura1) {
    if (PIgnorarLeitura1) {
        releaseContacts();
        return;
    }
    // While a contacts request is out, further calls do nothing. Here only releaseContacts and the
    // failure path below clear the flag.
    if (FgettingContact)
        return;
    FgettingContact = true;
    try {
        run(kGetAllContacts, {}, TRunMode::Direct);
    } catch (...) {
        // Nothing went out, so nothing is outstanding.
        FgettingContact = false;
        throw;
    }
}

void CommandCatalogue::GetAllGroups(bool PIgnorarLeitura1) {
    if (PIgnorarLeitura1) {
        // A true PIgnorarLeitura1 takes the same start-up path as for contacts: no group list is
        // asked for.
        releaseContacts();
        return;
    }
    run(kGetAllGroups, {}, TRunMode::Deferred);
}

void CommandCatalogue::GetAllChats() {
    // While a chats request is out, further calls do nothing. Here only a failed send clears the
    // flag.
    if (FgettingChats)
        return;
    FgettingChats = true;
    try {
        run(kGetAllChats, {}, TRunMode::Deferred);
    } catch (...) {
        FgettingChats = false;
        throw;
    }
}

void CommandCatalogue::GetUnreadMessages() {
    run(kGetUnreadMessages, {}, TRunMode::Deferred);
}
void CommandCatalogue::GetBatteryLevel() {
    run(kGetBatteryLevel, {}, TRunMode::Deferred);
}
void CommandCatalogue::GetMyNumber() {
    run(kGetMyNumber, {}, TRunMode::Deferred);
}

void CommandCatalogue::getWhatsappVersion(const QString& vID) {
    Q_UNUSED(vID)
    run(kGetWhatsappVersion, {}, TRunMode::Direct);
}

void CommandCatalogue::CheckIsValidNumber(const QString& vNumber) {
    requireConnected();
    run(kCheckIsValidNumber, {{u"MSG_PHONE", vNumber}}, TRunMode::Deferred);
}

void CommandCatalogue::NewCheckIsValidNumber(const QString& vNumber) {
    requireConnected();
    run(kNewCheckIsValidNumber, {{u"PHONE", vNumber}}, TRunMode::Deferred);
}

void CommandCatalogue::CheckDelivered() {
    run(kCheckDelivered, {}, TRunMode::Deferred);
}
void CommandCatalogue::CheckIsConnected() {
    run(kCheckIsConnected, {}, TRunMode::Deferred);
}
void CommandCatalogue::CheckLoggedIn() {
    run(kCheckLoggedIn, {}, TRunMode::Deferred);
}
void CommandCatalogue::checkUpdateVersion() {
    run(kCheckUpdateVersion, {}, TRunMode::Deferred);
}
void CommandCatalogue::fGetMe() {
    run(kGetMe, {}, TRunMode::Direct);
}

void CommandCatalogue::setNewName(const QString& newName) {
    run(kSetNewName, {{u"NEW_NAME", newName}}, TRunMode::Direct);
}

void CommandCatalogue::setNewStatus(const QString& newStatus) {
    run(kSetNewStatus, {{u"NEW_STATUS", newStatus}}, TRunMode::Direct);
}

void CommandCatalogue::postStatus(const QString& base64) {
    // Unlike SendBase64, this data is always written into the call itself, however long it is, and
    // never passed ahead under a key.
    run(kPostStatus, {{u"POST_STATUS", base64, TArgumentForm::QuotedJoined}}, TRunMode::Direct);
}

void CommandCatalogue::Logout() {
    run(kLogout, {}, TRunMode::Direct);
}

// ---- Groups

void CommandCatalogue::CreateGroup(const QString& vGroupName, const QString& PParticipantNumber) {
    // The refreshed group list, asked for 3000 ms later by the template, is what reports the new
    // group.
    requireConnected();
    run(kCreateGroup, {{u"GROUP_NAME", vGroupName}, {u"PARTICIPANT_NUMBER", PParticipantNumber}},
        TRunMode::Direct);
}

void CommandCatalogue::GroupAddParticipant(const QString& vIDGroup, const QString& vNumber) {
    requireConnected();
    run(kGroupAddParticipant, {{u"GROUP_ID", vIDGroup}, {u"PARTICIPANT_NUMBER", vNumber}}, TRunMode::Direct);
}

void CommandCatalogue::GroupRemoveParticipant(const QString& vIDGroup, const QString& vNumber) {
    requireConnected();
    run(kGroupRemoveParticipant, {{u"GROUP_ID", vIDGroup}, {u"PARTICIPANT_NUMBER", vNumber}},
        TRunMode::Direct);
}

void CommandCatalogue::GroupPromoteParticipant(const QString& vIDGroup, const QString& vNumber) {
    requireConnected();
    run(kGroupPromoteParticipant, {{u"GROUP_ID", vIDGroup}, {u"PARTICIPANT_NUMBER", vNumber}},
        TRunMode::Direct);
}

void CommandCatalogue::GroupDemoteParticipant(const QString& vIDGroup, const QString& vNumber) {
    requireConnected();
    run(kGroupDemoteParticipant, {{u"GROUP_ID", vIDGroup}, {u"PARTICIPANT_NUMBER", vNumber}},
        TRunMode::Direct);
}

void CommandCatalogue::GroupLeave(const QString& vIDGroup) {
    requireConnected();
    run(kGroupLeave, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}

void CommandCatalogue::GroupDelete(const QString& vIDGroup) {
    requireConnected();
    run(kGroupDelete, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}

void CommandCatalogue::GroupJoinViaLink(const QString& vLinkGroup) {
    requireConnected();
    run(kGroupJoinViaLink, {{u"GROUP_LINK", vLinkGroup}}, TRunMode::Direct);
}

void CommandCatalogue::getGroupInviteLink(const QString& vIDGroup) {
    run(kGetGroupInviteLink, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}

void CommandCatalogue::revokeGroupInviteLink(const QString& vIDGroup) {
    run(kRevokeGroupInviteLink, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}

void CommandCatalogue::listGroupContacts(const QString& vIDGroup) {
    run(kListGroupContacts, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}

void CommandCatalogue::listGroupAdmins(const QString& vIDGroup) {
    run(kListGroupAdmins, {{u"GROUP_ID", vIDGroup}}, TRunMode::Direct);
}
