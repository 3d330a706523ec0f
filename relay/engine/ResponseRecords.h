#pragma once

#include "relay/engine/TypeHeader.h"
#include "relay/engine/TypeNumber.h"

#include <QByteArray>
#include <QFlags>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <stdexcept>
#include <vector>

// The records into which the console reads the script's answers. They mirror the objects of the
// page's own model, so a JSON key fills the field named "F" + key, compared without regard to case
// (`id` fills FId, `_serialized` fills F_serialized). Empty strings and empty arrays leave a field
// as it was; a value of the wrong type leaves its field as it was and the others are still read.
// Records are built once, on the user-interface thread, and are read-only for their users.

// A text that had to be a JSON object and is not.
class JsonConversionError : public std::runtime_error {
public:
    explicit JsonConversionError(const QString& text)
        : std::runtime_error(text.toStdString()) {}
};

// What one JSON text may build. A record costs a thousand times the bytes of its text ("{},"), so
// a single console line could otherwise exhaust memory; a text beyond either bound raises
// JsonRecordLimit before any record is built, and the console drops its line. The bounds stand
// well above what a busy account's chat or contact list holds.
inline constexpr qsizetype kMaxRecordsPerText = 20000;
inline constexpr int kMaxJsonNesting = 32;
class JsonRecordLimit : public std::runtime_error {
public:
    JsonRecordLimit()
        : std::runtime_error("JSON text too large to read into records") {}
};

// Everything the console can hand to the engine together with a notification.
class TResponseRecord {
public:
    virtual ~TResponseRecord() = default;
    virtual QString ToJsonString() const = 0;
};

class TClassPadrao : public TResponseRecord {
public:
    QString FJsonString;
    QString FName;
    TTypeHeader FTypeHeader = TTypeHeader::Th_None;
    bool FInjectWorking = false;

    // A record of class T read from a JSON text (the common reading, then the class's own).
    // Never null: a text that is not a JSON object gives an empty record.
    template <class T> static std::unique_ptr<T> Create(const QString& pAJsonString) {
        auto record = std::make_unique<T>();
        static_cast<TClassPadrao&>(*record).read(pAJsonString);
        return record;
    }

    // Fills the fields from an object by the mapping; nested records and list elements are read
    // this way.
    virtual void fill(const QJsonObject& object);

    QJsonObject toJsonObject() const;
    QString ToJsonString() const override;
    void RemoveObjectsFromJson() {}

protected:
    // The reading of Create; classes whose text is not (only) a JSON object override it.
    virtual void read(const QString& json);
    // One JSON key into its field; false when the class has no such field.
    virtual bool assignField(QStringView key, const QJsonValue& value);
    virtual void writeFields(QJsonObject& out) const;
};

class TClassPadraoString : public TClassPadrao {
public:
    QString FResult;

protected:
    bool assignField(QStringView key, const QJsonValue& value) override;
    void writeFields(QJsonObject& out) const override;
};

// A record whose "result" is an array of records of class T.
template <class T> class TClassPadraoList : public TClassPadrao {
public:
    std::vector<T> FResult;

    void ClearArray() { FResult.clear(); }

protected:
    bool assignField(QStringView key, const QJsonValue& value) override;
    void writeFields(QJsonObject& out) const override;
};

#define QORVA_RECORD_FIELDS                                                                                  \
protected:                                                                                                   \
    bool assignField(QStringView key, const QJsonValue& value) override;                                     \
    void writeFields(QJsonObject& out) const override;                                                       \
                                                                                                             \
public:

// ---- Simple records

// One console line: its "name", its kind and its "result" as text. A line that is not a JSON object
// as a whole gives an empty record, which the console drops.
class TResponseConsoleMessage : public TClassPadraoString {};

class TResponseBattery : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FResult;
};

class TResponseWhatsappVersion : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FResult;
};

class TResponseStatusMessage : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FResult;
};

class TResponseCheckIsConnected : public TClassPadrao {
    QORVA_RECORD_FIELDS
    bool FResult = false;
};

class TOnChangeConnect : public TClassPadrao {
    QORVA_RECORD_FIELDS
    bool FResult = false;
};

class TResponseCheckIsValidNumber : public TClassPadrao {
    QORVA_RECORD_FIELDS
    bool FResult = false;
    QString fNumber;
};

class TReturnCheckNumber : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString Fid;
    bool Fvalid = false;
};

// The own number: the part of the result before its "@" (empty when there is none).
class TResponseMyNumber : public TClassPadraoString {
protected:
    void read(const QString& json) override;
};

// A delivery report is kept whole: the engine reads its parts itself.
class TResponseIsDelivered : public TClassPadraoString {
protected:
    void read(const QString& json) override;
};

// The caller of an incoming call: the text of the top-level "result" (empty when it is missing).
// A JSON text that is not an object raises JsonConversionError.
class TReturnIncomingCall : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FContact;

protected:
    void read(const QString& json) override;
};

// The picture arrives wrapped: the text without its first 33 and last 2 characters.
class TResponseGetProfilePicThumb : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString fBase64;

protected:
    void read(const QString& json) override;
};

// One group id per line, cut out of the result text.
class TRetornoAllGroups : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QStringList FNumbers;

protected:
    void read(const QString& json) override;
};

// One admin id per line, cut out of the result text.
class TRetornoAllGroupAdmins : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QStringList FNumbers;

protected:
    void read(const QString& json) override;
};

class TChatStatesClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FTeste;
};

class TParticipantsClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FId;
    bool FIsAdmin = false;
    bool FIsSuperAdmin = false;
};

class TLastReceivedKeyClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString F_serialized;
    QString FId;
    QString FRemote;
    bool FFromMe = false;
};

class TProfilePicThumbObjClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FEurl;
    QString FId;
    QString FImg;
    QString FImgFull;
    QString FTag;
};

class TPhoneClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString Fdevice_manufacturer;
    QString Fdevice_model;
    QString Fos_build_number;
    QString Fos_version;
    QString Fmnc;
    QString Fmcc;
    QString Fwa_version;
};

class TMediaDataPreviewClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    int F_retainCount = 0;
    bool F_inAutoreleasePool = false;
    bool Freleased = false;
    QString Fbody;
    QString F_b64;
};

// Not a TClassPadrao: only the result text of a group's member list.
class TClassAllGroupContacts : public TResponseRecord {
public:
    QString FResult;

    // Never null: a text that is not a JSON object gives an empty record.
    static std::unique_ptr<TClassAllGroupContacts> Create(const QString& pAJsonString);
    // As Create, but a text that is not a JSON object raises JsonConversionError.
    static std::unique_ptr<TClassAllGroupContacts> FromJsonString(const QString& pAJsonString);

    QString ToJsonString() const override;

private:
    void fill(const QJsonObject& object);
};

// ---- Compound records. The name of a contact or sender is the base's FName.

class TContactClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FId;
    QString Fpushname;
    QString FType;
    QString FverifiedName;
    QString Fmsgs;
    bool FstatusMute = false;
    QString FsectionHeader;
    QStringList FLabels;
    QString FFormattedName;
    bool FIsMe = false;
    bool FIsMyContact = false;
    bool FIsPSA = false;
    bool FIsUser = false;
    bool FIsWAContact = false;
    QString FProfilePicThumb;
    TProfilePicThumbObjClass FProfilePicThumbObj;
};

class TSenderClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FFormattedName;
    QString FId;
    bool FIsBusiness = false;
    bool FIsEnterprise = false;
    bool FIsMe = false;
    bool FfromMe = false;
    bool FIsMyContact = false;
    bool FIsPSA = false;
    bool FIsUser = false;
    bool FIsWAContact = false;
    QStringList FLabels;
    TProfilePicThumbObjClass FProfilePicThumbObj;
    QString FProfilePicThumb;
    QString FPushname;
    bool FStatusMute = false;
    QString FType;
    QString FverifiedName;
};

class TMediaDataClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString Ftype;
    QString FmediaStage;
    double Fsize = 0;
    QString Ffilehash;
    QString Fmimetype;
    QString FmediaBlob;
    int FfullHeight = 0;
    int FfullWidth = 0;
    double FaspectRatio = 0;
    double FanimationDuration = 0;
    bool FanimatedAsNewMsg = false;
    bool F_swStreamingSupported = false;
    bool F_listeningToSwSupport = false;
    TMediaDataPreviewClass Fpreview;
};

class TGroupMetadataClass : public TClassPadraoList<TParticipantsClass> {
    QORVA_RECORD_FIELDS
    double FCreation = 0;
    QString FDesc;
    QString FDescId;
    QString FDescOwner;
    double FDescTime = 0;
    QString FId;
    QString FOwner;
    std::vector<TParticipantsClass> FParticipants;
    std::vector<TParticipantsClass> FPendingParticipants;
    bool FRestrict = false;
};

// Its list FResult is the same array as FChatstates (a copy of it: the elements are plain data).
class TPresenceClass : public TClassPadraoList<TChatStatesClass> {
    QORVA_RECORD_FIELDS
    std::vector<TChatStatesClass> FChatstates;
    QString FId;

    void fill(const QJsonObject& object) override;
};

class TMessagesClass;

class TChatClass : public TClassPadraoList<TMessagesClass> {
    QORVA_RECORD_FIELDS
    QString FId;
    bool FPendingMsgs = false;
    TLastReceivedKeyClass FLastReceivedKey;
    double FT = 0;
    double FUnreadCount = 0;
    bool FArchive = false;
    bool FIsReadOnly = false;
    double FModifyTag = 0;
    double FMuteExpiration = 0;
    bool FNotSpam = false;
    double FPin = 0;
    QString Fmsgs;
    QString FKind;
    // From FKind: "chat" a contact, "group" a group (without regard to case), anything else a list.
    TTypeNumber FKindTypeNumber = TTypeNumber::TypUndefined;
    bool FIsGroup = false;
    TContactClass FContact;
    TGroupMetadataClass FGroupMetadata;
    TPresenceClass FPresence;
    std::vector<TMessagesClass> FMessages;
    bool FIsAnnounceGrpRestrict = false;

    void fill(const QJsonObject& object) override;
};

class TMessagesClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    QString FId;
    QString FBody;
    QString FType;
    double FT = 0;
    QString FNotifyName;
    QString FFrom;
    bool FFromMe = false;
    QString FTo;
    QString FSelf;
    double FAck = 0;
    bool FInvis = false;
    bool FIsNewMsg = false;
    bool FStar = false;
    bool FRecvFresh = false;
    double FLat = 0;
    double FLng = 0;
    QString FSubType;
    QString FCaption;
    QString FdeprecatedMms3Url;
    QString FdirectPath;
    QString Fmimetype;
    QString Ffilehash;
    QString Fuploadhash;
    double FSize = 0;
    QString Ffilename;
    QString FmediaKey;
    double FmediaKeyTimestamp = 0;
    double FpageCount = 0;
    bool FBroadcast = false;
    QStringList FMentionedJidList;
    bool FIsForwarded = false;
    QStringList FLabels;
    TSenderClass FSender;
    double FTimestamp = 0;
    QString FContent;
    bool FIsGroupMsg = false;
    bool FIsMMS = false;
    bool FIsMedia = false;
    bool FIsNotification = false;
    bool FIsPSA = false;
    TChatClass FChat;
    QString FChatId;
    QString FquotedMsgObj;
    TMediaDataClass FMediaData;
    QString FprofilePicThumb;
    QString FselectedId;
    QString FselectedButtonId;
};

class TGetMeClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    int Fbattery = 0;
    QString Flocate;
    QString Flc;
    QString FserverToken;
    bool Fplugged = false;
    QString Fpushname;
    QString Flg;
    QString Fme;
    TPhoneClass Fphone;
    TResponseStatusMessage Fstatus;
};

// ---- Lists: their FResult is the envelope's "result".

class TRetornoAllContacts : public TClassPadraoList<TContactClass> {};

class TChatList : public TClassPadraoList<TChatClass> {};

// ---- The login QR code

enum class TQrCodeRet { TQR_Http = 0x1, TQR_Img = 0x2, TQR_Data = 0x4 };
Q_DECLARE_FLAGS(TQrCodeRets, TQrCodeRet)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQrCodeRets)

class TResultQRCodeClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    // The code as the page gives it: a PNG data address, a link or an image path.
    QString FAQrCode;
    QImage FAQrCodeImage;
    QByteArray FAQrCodeImageStream;
    bool FAQrCodeSucess = false;
    bool FAImageDif = false;

    // A new code whose picture could be decoded.
    bool AQrCodeQuestion() const { return FAQrCodeSucess && FAImageDif; }

    // Decodes the picture unless FAQrCode equals `lastQrCode`, the last code the console saw
    // (which it then becomes).
    void ProcessQrCode(QString& lastQrCode);
};

class TQrCodeClass : public TClassPadrao {
    QORVA_RECORD_FIELDS
    TResultQRCodeClass FResult;
    TQrCodeRets FTags;

    // Reads a capture line of the console's QR script. `lastQrCode` is the console's memory of the
    // previous code. With `expected` set, a capture of another kind gives null.
    static std::unique_ptr<TQrCodeClass> Create(const QString& pAJsonString, QString& lastQrCode,
                                                TQrCodeRets expected = {});
};

#undef QORVA_RECORD_FIELDS
