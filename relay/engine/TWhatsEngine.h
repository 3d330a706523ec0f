#pragma once

#include "common/platform/NudgedWaits.h"
#include "relay/engine/EngineConsole.h"
#include "relay/engine/EngineMessages.h"
#include "relay/engine/EngineTypes.h"
#include "relay/engine/SendResult.h"
#include "relay/engine/SessionState.h"
#include "relay/engine/TWhatsEngineAdjusteNumber.h"
#include "relay/engine/TWhatsEngineConfig.h"
#include "relay/engine/TWhatsEngineJS.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class EngineApplication;
class Prompt;
class TCEFConfig;
class Timer;
class TChatClass;
class TChatList;
class TClassAllGroupContacts;
class TContactClass;
class TGetMeClass;
class TResultQRCodeClass;
class TRetornoAllContacts;
class TRetornoAllGroupAdmins;
class TRetornoAllGroups;
class TReturnCheckNumber;
class TReturnIncomingCall;

// The relay's way into WhatsApp Web: owns the settings, the script holder and the number
// adjustment, creates and ends the console window that hosts the browser, keeps the session status
// and turns what the console reports into properties and events. Commands return at once and
// report refusals through OnErroAndWarning; their console work runs later on this thread.
//
// Events are plain callbacks, raised only when assigned, always on the user-interface thread.
// Records handed to an event are lent for the call only.
class TWhatsEngine : public QObject {
    Q_OBJECT
public:
    using ConsoleFactory = std::function<std::unique_ptr<EngineConsole>(TWhatsEngine& engine)>;
    // A random number from 0 up to below `bound` (bound > 0).
    using RandomSource = std::function<int(int bound)>;

    // Raises UserError when the browser runtime has not been started (it has no settings file).
    // Loads the script once, before any handler is set.
    TWhatsEngine(TCEFConfig& runtime, Clock& clock, Prompt& prompt, EngineApplication& application,
                 ConsoleFactory consoleFactory, QObject* parent = nullptr);
    ~TWhatsEngine() override;

    // ---- Properties
    static QString Version() { return kWhatsEngineVersion.toString(); }
    TWhatsEngineJS& InjectJS() { return *FInjectJS; }
    TWhatsEngineConfig& Config() { return *FInjectConfig; }
    const TWhatsEngineConfig& Config() const { return *FInjectConfig; }
    TWhatsEngineAdjusteNumber& AjustNumber() { return *FAdjustNumber; }
    // Assigning copies the given object's settings into the owned one.
    void setConfig(const TWhatsEngineConfig& other) { FInjectConfig->Assign(other); }
    void setAjustNumber(const TWhatsEngineAdjusteNumber& other) { FAdjustNumber->Assign(other); }

    TLanguageInject LanguageInject() const { return FLanguageInject; }
    void setLanguageInject(TLanguageInject language);
    const EngineMessages& messages() const { return m_messages; }

    int BatteryLevel() const { return FGetBatteryLevel; }
    QString MyNumber() const { return FMyNumber; }
    QString whatsappVersion() const { return FWhatsappWeb; }
    QString statusMessage() const { return FStatusMessage; }
    QString IsDelivered() const { return FIsDelivered; }
    QString IsDeliveredNumber() const { return FIsDeliveredNumber; }
    QString IsDeliveredStatus() const { return FIsDeliveredStatus; }
    QString IsDeliveredBody() const { return FIsDeliveredBody; }
    TStatusType Status() const { return Fstatus; }
    bool Authenticated() const { return TestConnect(); }
    // The console of the running session, or none.
    EngineConsole* FrmConsole() const { return m_console.get(); }
    // Whether the session can do work, over the consoles' lives (see SessionState).
    SessionState& session() { return m_session; }
    const SessionState& session() const { return m_session; }

    // ---- Session control
    TFormQrCodeType FormQrCodeType() const { return FFormQrCodeType; }
    // Raises UserError after the session has been initialised.
    void setFormQrCodeType(TFormQrCodeType value);
    void FormQrCodeStart(bool PViewForm);
    void FormQrCodeStop();
    void FormQrCodeReloader();
    bool FormQrCodeShowing() const;
    // Shows the window that presents the code; raises UserError "Erro Desconhecido" when there is
    // none to show (not in Ft_None mode).
    void setFormQrCodeShowing(bool value);
    // Ends the session and the console; returns once the console has gone (events keep running
    // meanwhile). Raises UserError while a previous disconnect is still ending.
    void Disconnect();
    // Ends the session and the application. With PWarning the user is asked first; false when the
    // user declined.
    bool ShutDown(bool PWarning);
    void Logtout();
    bool TestConnect() const { return Fstatus == TStatusType::Inject_Initialized; }
    // Raises UserError "Não Conectado..." when not authenticated and PRaise is set.
    bool Auth(bool PRaise);
    QString StatusToStr() const;
    static QString StatusToStr(TStatusType status);
    // After the owner has set the properties: start a session when Config.AutoStart is on.
    void Loaded();

    // The console (and the settings) report here: the console's own life and the kinds that carry
    // a text value. Records come through the callbacks the engine subscribes to the console.
    void Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString& PValue,
                                  const TResponseRecord* PReturnClass);
    // Tells the handler of OnGetQrCode that there is no code to show.
    void ClearQrCode();

    // ---- Commands: each returns at once; nothing happens without a console or while the
    // application terminates. Refusals raise OnErroAndWarning; nothing is sent then.
    // `done`, when given, hears once what became of the message: refused here, taken or refused
    // by the page, or never run there (see TSendResult).
    void Send(const QString& PNumberPhone, const QString& PMessage, const QString& PEtapa = {},
              TSendDone done = {});
    void SendFile(const QString& PNumberPhone, const QString& PFileName, const QString& PMessage = {},
                  TSendDone done = {});
    void SendImgButtons(const QString& PNumberPhone, const QString& PFileName, const QString& PButtons);
    void SendBase64(const QString& vBase64, const QString& vNum, const QString& vFileName,
                    const QString& vMess);
    void SendButtons(const QString& phoneNumber, const QString& titleText, const QString& buttons);
    void SendButtonList(const QString& phoneNumber, const QString& titleText1, const QString& titleText2,
                        const QString& titleButton, const QString& rows, const QString& etapa = {});
    void sendSurvey(const QString& PGroupID, const QString& PTitle, const QString& PSurvey);
    void SendContact(const QString& PNumberPhone, const QString& PNumber);
    void SendLinkPreview(const QString& PNumberPhone, const QString& PVideoLink, const QString& PMessage);
    void SendLocation(const QString& PNumberPhone, const QString& PLat, const QString& PLng,
                      const QString& PMessage);
    void createGroup(const QString& PGroupName, const QString& PParticipantNumber);
    QString CheckDelivered();
    QString GetUnReadMessages();
    void CheckIsValidNumber(const QString& PNumberPhone);
    void NewCheckIsValidNumber(const QString& PNumberPhone);
    void GroupAddParticipant(const QString& PIDGroup, const QString& PNumber);
    void GroupRemoveParticipant(const QString& PIDGroup, const QString& PNumber);
    void GroupPromoteParticipant(const QString& PIDGroup, const QString& PNumber);
    void GroupDemoteParticipant(const QString& PIDGroup, const QString& PNumber);
    void GroupLeave(const QString& PIDGroup);
    void GroupDelete(const QString& PIDGroup);
    void GroupJoinViaLink(const QString& PLinkGroup);
    void GroupRemoveInviteLink(const QString& PIDGroup);
    void listGroupContacts(const QString& PIDGroup);
    // Direct commands: the console work runs before the call returns.
    void GetGroupInviteLink(const QString& PIDGroup);
    void GetStatusContact(const QString& PNumber);
    void CleanALLChat(const QString& PNumber);
    void ReadMessages(const QString& vID);
    void deleteConversation(const QString& PNumberPhone);
    void SetProfileName(const QString& vName);
    void SetStatus(const QString& vStatus);
    void PostStatus(const QString& base64);
    void GetMe();
    void getProfilePicThumb(const QString& AProfilePicThumbURL);
    void GetAllContacts();
    void GetAllGroups();
    void GetAllChats();
    void GetBatteryStatus();
    void CheckIsConnected();
    // Entry `Pindex` of the console's kept chat list; none without a console, a list or the entry.
    // The list stays alive as long as the returned pointer is held.
    std::shared_ptr<const TChatClass> GetChat(int Pindex) const;
    const TContactClass* GetContact(int Pindex) const;

    // "data:<kind>/<extension>;base64," for the file's extension (lower case).
    static QString MimeDataUriPrefix(const QString& FileName);

    // Commands accepted whose console work has not run yet.
    int commandsInFlight() const { return m_inFlight; }
    // Tests make the random delay predictable.
    void setRandomSource(RandomSource source) { m_random = std::move(source); }

    // ---- Events
    std::function<void(QObject* sender)> OnGetStatus;
    std::function<void(QObject* sender)> OnConnected;
    std::function<void(QObject* sender)> OnDisconnected;
    std::function<void(QObject* sender)> OnDisconnectedBrute;
    std::function<void(QObject* sender)> OnAfterInjectJS;
    std::function<void(QObject* sender)> OnAfterInitialize;
    std::function<void(QObject* sender, const TResultQRCodeClass& QrCode)> OnGetQrCode;
    std::function<void(QObject* sender, const QString& PError, const QString& PInfoAdc)> OnErroAndWarning;
    std::function<void(QObject* sender)> OnUpdateJS;
    std::function<void(QObject* sender)> OnGetMyNumber;
    std::function<void(QObject* sender)> OnGetWhatsappVersion;
    std::function<void(QObject* sender)> OnGetStatusMessage;
    std::function<void(QObject* sender)> OnGetIsDelivered;
    std::function<void(QObject* sender)> OnGetBatteryLevel;
    std::function<void(QObject* sender, bool Connected)> OnIsConnected;
    std::function<void(QObject* sender, const QString& Number, bool IsValid)> OnGetCheckIsValidNumber;
    std::function<void(const TReturnCheckNumber& vCheckNumber)> OnNewGetNumber;
    std::function<void(QObject* sender, const QString& Base64)> OnGetProfilePicThumb;
    std::function<void(const TChatList& Chats)> OnGetChatList;
    std::function<void(const TChatList& Chats)> OnGetUnReadMessages;
    std::function<void(const TRetornoAllContacts& AllContacts)> OnGetAllContactList;
    std::function<void(const TRetornoAllGroups& AllGroups)> OnGetAllGroupList;
    std::function<void(const TRetornoAllGroupAdmins& AllGroups)> OnGetAllGroupAdmins;
    std::function<void(const TClassAllGroupContacts& Contacts)> OnGetAllGroupContacts;
    std::function<void(const QString& Invite)> OnGetInviteGroup;
    std::function<void(const TGetMeClass& vMe)> OnGetMe;
    std::function<void(const TReturnIncomingCall& incomingCall)> OnGetIncomingCall;

    // OnLowBattery is a property: assigning it also tells the console whether to ask for levels.
    void setOnLowBattery(std::function<void(QObject* sender)> handler);
    bool hasOnLowBattery() const { return bool(m_onLowBattery); }

    // The engine's error relay, handed to the console and the script holder.
    void ErrorInternal(const QString& PError, const QString& PInfoAdc);

    // The console announces its own injection here (OnAfterInjectJS).
    void raiseAfterInjectJS();

    // How long Disconnect waits for the console before it forces the end, and how much longer
    // before it gives up on it.
    static constexpr int kForceCloseAfterMs = 6000;
    static constexpr int kGiveUpAfterForceMs = 10000;
    static constexpr int kForgetConsoleAfterMs = 4000;

private:
    class ScriptRuntime;
    using ConsoleWork = std::function<void(EngineConsole& console, CommandCatalogue& catalogue)>;

    bool CreateConsole();
    // The engine's callbacks for the records the console's page answers with.
    ConsoleRecordHandlers records();
    void SetConnectedState(bool Connected);
    void setStatus(TStatusType status, bool announce = true);
    void raiseStatus();
    // What an announcement of the console means for the session's phase.
    void followPhase(TTypeHeader kind);
    void deliveryReport(const QString& PValue);
    void batteryRule(const QString& PValue);
    void forgetConsole();
    // Waits, the event loop running, until the console has ended (Inject_Destroy, or no console) or
    // `until` has come; false when the time came first. Status changes wake it.
    bool waitForConsoleEnd(const QDateTime& until);
    void nudgeWaits();
    void showWaitWindowAndDisconnect();

    // The command pattern.
    bool commandAllowed() const;
    void refuse(const QString& PError, const QString& PInfoAdc);
    bool adjusted(const QString& raw, QString& out, const QString& prefix = {});
    bool required(const QString& value, const QString& infoAdc);
    bool readFileForSend(const QString& prefix, const QString& number, const QString& PFileName,
                         QString& data);
    void runLater(bool withDelay, ConsoleWork work);
    void runDirect(const ConsoleWork& work);
    void runWork(const ConsoleWork& work);

    TCEFConfig& m_runtime;
    Clock& m_clock;
    Prompt& m_prompt;
    EngineApplication& m_application;
    ConsoleFactory m_consoleFactory;
    RandomSource m_random;

    std::unique_ptr<ScriptRuntime> m_scriptRuntime;
    std::unique_ptr<TWhatsEngineConfig> FInjectConfig;
    std::unique_ptr<TWhatsEngineJS> FInjectJS;
    std::unique_ptr<TWhatsEngineAdjusteNumber> FAdjustNumber;
    std::unique_ptr<EngineConsole> m_console;
    Timer* FDestroyTmr = nullptr; // child of this

    SessionState m_session;
    EngineMessages m_messages;
    TFormQrCodeType FFormQrCodeType = TFormQrCodeType::Ft_Http;
    TStatusType Fstatus = TStatusType::Server_Disconnected;
    TLanguageInject FLanguageInject = TLanguageInject::TL_Portugues_BR;
    bool FDestruido = false;
    QString FMyNumber;
    QString FWhatsappWeb;
    QString FStatusMessage;
    QString FIsDelivered;
    QString FIsDeliveredNumber;
    QString FIsDeliveredStatus;
    QString FIsDeliveredBody;
    int FGetBatteryLevel = -1;
    int m_inFlight = 0;
    // The waits in progress, innermost last.
    NudgedWaits m_waits;
    std::function<void(QObject* sender)> m_onLowBattery;
};
