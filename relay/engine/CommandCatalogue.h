#pragma once

#include "relay/engine/PageChannel.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <span>
#include <stdexcept>

class ConsoleNotices;

// An argument that cannot go into its command: a coordinate that is no number, buttons, rows or a
// survey that are not JSON. Nothing has reached the page.
class CommandArgumentError : public std::runtime_error {
public:
    explicit CommandArgumentError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// Replaces every occurrence of `tag` in `templateText`, ignoring case; "<" and ">" are added around
// a tag that lacks them ("#MSG_PHONE#" stands for "<#MSG_PHONE#>"). The inserted value is not
// searched again.
QString ReplaceTag(const QString& templateText, QString tag, const QString& value);

// How an argument is put between the quotes of its placeholder.
enum class TArgumentForm {
    Verbatim,    // already prepared (escaped free text, a number, re-serialised JSON)
    Quoted,      // any other text: trimmed, then escaped as a JSON string's content
    QuotedJoined // base64: trimmed, line breaks left out, escaped; written straight into the command
};

struct TCommandArgument {
    QStringView tag; // the name between "<#" and "#>", e.g. u"MSG_PHONE"
    QStringView value;
    TArgumentForm form = TArgumentForm::Quoted;
};

// Fills every placeholder of `templateText` in one pass, in a text reserved once. A placeholder
// written inside an argument stays as it is; placeholders without an argument are left alone.
QString fillTemplate(QStringView templateText, std::span<const TCommandArgument> arguments);
inline QString fillTemplate(QStringView templateText, std::initializer_list<TCommandArgument> arguments) {
    return fillTemplate(templateText, std::span(arguments.begin(), arguments.size()));
}

// The commands that the console sends to the page: each builds one script text from its template
// and hands it to the page channel's ExecuteJS. Answers come back as console lines, not from here.
// Operations marked "checks" raise ConsoleNotConnected before building anything when the console
// is not connected; the others rely on ExecuteJS to raise it.
class CommandCatalogue {
public:
    // The notices are where the released contacts request finishes the engine's start-up.
    CommandCatalogue(PageChannel& page, ConsoleNotices& notices);

    // A contacts request / a chats request is outstanding.
    bool gettingContact() const { return FgettingContact; }
    bool gettingChats() const { return FgettingChats; }
    // A chats or unread-messages answer has arrived.
    void chatsAnswered() { FgettingChats = false; }

    // ---- Messages and contacts
    // With `answer` the page is asked whether the call ran (PageChannel::ExecuteJSAnswered).
    void Send(const QString& vNum, const QString& vText, TPageAnswerHandler answer = {});
    // checks. Only the file-name part of vFileName is sent; the base64 text is written straight
    // into the command, without its line breaks. `answer` as for Send, for the call itself.
    void SendBase64(const QString& vBase64, const QString& vNum, const QString& vFileName,
                    const QString& vText, TPageAnswerHandler answer = {});
    void SendButtons(const QString& phoneNumber, const QString& titleText, const QString& buttons); // checks
    void SendImgButtons(const QString& phoneNumber, const QString& base64, const QString& buttons); // checks
    void SendButtonList(const QString& phoneNumber, const QString& titleText1, const QString& titleText2,
                        const QString& titleButton, const QString& rows, const QString& etapa); // checks
    void SendSurvey(const QString& vGroupID, const QString& vTitle, const QString& vSurvey);
    void SendContact(const QString& vNumDest, const QString& vNum);                               // checks
    void SendLinkPreview(const QString& vNum, const QString& vLinkPreview, const QString& vText); // checks
    void SendLocation(const QString& vNum, const QString& vLat, const QString& vLng,
                      const QString& vText); // checks
    void ReadMessages(const QString& vID);
    void DeleteMessages(const QString& vID);
    void ReadMessagesAndDelete(const QString& vID);
    void CleanChat(const QString& vTelefone);
    void getStatus(const QString& vTelefone);
    void GetProfilePicThumbURL(const QString& AProfilePicThumbURL);

    // ---- The login session and the account
    // With PIgnorarLeitura1 the request is only released and Th_Initialized announced; otherwise it
    // is sent unless one is outstanding.
    void GetAllContacts(bool PIgnorarLeitura1);
    void GetAllGroups(bool PIgnorarLeitura1);
    void GetAllChats(); // ignored while a chats request is outstanding
    void GetUnreadMessages();
    void GetBatteryLevel();
    void GetMyNumber();
    void getWhatsappVersion(const QString& vID = {});
    void CheckIsValidNumber(const QString& vNumber);    // checks
    void NewCheckIsValidNumber(const QString& vNumber); // checks
    void CheckDelivered();
    void CheckIsConnected();
    void CheckLoggedIn();
    void checkUpdateVersion();
    void fGetMe();
    void setNewName(const QString& newName);
    void setNewStatus(const QString& newStatus);
    void postStatus(const QString& base64);
    void Logout();

    // ---- Groups (all check)
    void CreateGroup(const QString& vGroupName, const QString& PParticipantNumber);
    void GroupAddParticipant(const QString& vIDGroup, const QString& vNumber);
    void GroupRemoveParticipant(const QString& vIDGroup, const QString& vNumber);
    void GroupPromoteParticipant(const QString& vIDGroup, const QString& vNumber);
    void GroupDemoteParticipant(const QString& vIDGroup, const QString& vNumber);
    void GroupLeave(const QString& vIDGroup);
    void GroupDelete(const QString& vIDGroup);
    void GroupJoinViaLink(const QString& vLinkGroup);
    void getGroupInviteLink(const QString& vIDGroup);
    void revokeGroupInviteLink(const QString& vIDGroup);
    void listGroupContacts(const QString& vIDGroup);
    void listGroupAdmins(const QString& vIDGroup);

private:
    void requireConnected() const;
    void run(QStringView templateText, std::initializer_list<TCommandArgument> arguments, TRunMode mode);
    // A command whose "<#MSG_BASE64#>" carries `data`; large data reaches the page in pieces first.
    void runWithData(QStringView templateText, QStringView data,
                     std::initializer_list<TCommandArgument> arguments, TPageAnswerHandler answer);
    // The final call of a command: answered when an answer is asked for.
    void runCall(const QString& script, TPageAnswerHandler answer);
    void releaseContacts();

    PageChannel& m_page;
    ConsoleNotices& m_notices;
    bool FgettingContact = false;
    bool FgettingChats = false;
};
