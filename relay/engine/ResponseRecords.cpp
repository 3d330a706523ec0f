/*
 * Turns the JSON texts the page reports into response records, and writes records back as compact
 * JSON. Reading parses a text once, checks its nesting and object count, then hands each top-level
 * key to assignField. Each class answers from a sorted, case-insensitive table of its own fields
 * and passes unmatched keys to its parent, down to TClassPadrao's "name". The field readers
 * overwrite only when the JSON value has the right kind and is not empty, so a record filled twice
 * keeps values that the second text lacks. A few classes read in their own way: raw text, group
 * ids cut into lines, and QR code captures decoded into a PNG image.
 */
#include "relay/engine/ResponseRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <initializer_list>
#include <limits>
#include <optional>

namespace {

// ---- JSON values into fields and back

// Counts the objects below `value` into `objects`; false as soon as a bound is passed.
bool withinBounds(const QJsonValue& value, int depth, qsizetype& objects) {
    // Scalars pass at any depth. Only arrays and objects count toward the nesting bound, and only
    // objects count toward the record count.
    if (!value.isArray() && !value.isObject())
        return true;
    // The root object is depth 0, so the first container to fail is one nested kMaxJsonNesting + 1
    // levels down.
    if (depth > kMaxJsonNesting)
        return false;
    if (value.isObject()) {
        // The count is shared across the whole walk, so siblings and descendants all add to one
        // total.
        if (++objects > kMaxRecordsPerText)
            return false;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            if (!withinBounds(it.value(), depth + 1, objects))
                return false;
        return true;
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        if (!withinBounds(element, depth + 1, objects))
            return false;
    return true;
}

// The parsed object of a JSON text, or nothing when the text is not JSON; `isJson` tells a text
// that is JSON but no object apart from one that is not JSON at all. Raises JsonRecordLimit for an
// object beyond the bounds of what one text may build.
std::optional<QJsonObject> parseObject(const QString& json, bool* isJson = nullptr) {
    QJsonParseError error{};
    // Qt's parser works on bytes, so the text is converted to UTF-8 first.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // This is set before the object test, so a JSON array such as [1] sets it to true yet still
    // yields no object.
    if (isJson)
        *isJson = error.error == QJsonParseError::NoError;
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    qsizetype objects = 0;
    // The bounds are checked only after parsing succeeds. A text over the bounds raises instead of
    // returning nothing.
    if (!withinBounds(object, 0, objects))
        throw JsonRecordLimit();
    return object;
}

QString numberText(double value) {
    // Whole numbers below 2^53 in magnitude print without a decimal part, so 3.0 gives "3". The
    // value 2.5 and non-finite values take the shortest round-trip form.
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A value read into a text field: strings as they are, numbers and Booleans as they are written,
// objects and arrays as compact JSON.
QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

void readValue(const QJsonValue& value, QString& field) {
    // An empty array is skipped here because jsonText would turn it into "[]", a non-empty text.
    if (value.isArray() && value.toArray().isEmpty())
        return;
    QString text = jsonText(value);
    // Null, missing values and empty strings all yield an empty text. They leave the field's
    // earlier value in place instead of clearing it.
    if (!text.isEmpty())
        field = std::move(text);
}

void readValue(const QJsonValue& value, bool& field) {
    if (value.isBool()) {
        field = value.toBool();
    } else if (value.isString()) {
        // The script's reporting function stringifies its results, so Booleans often arrive as text.
        const QString text = value.toString().trimmed();
        // Only the words true and false are taken, in any case and with blanks around them. Any
        // other text leaves the field unchanged.
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            field = true;
        else if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            field = false;
    }
}

void readValue(const QJsonValue& value, int& field) {
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // Only whole numbers in int range are taken: 3.0 gives 3, while 3.5 or 3e10 leave the field as
    // it was.
    if (std::isfinite(number) && std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max())
        field = int(number);
}

void readValue(const QJsonValue& value, double& field) {
    // Anything but a JSON number, including a numeric string, leaves the field unchanged.
    if (value.isDouble())
        field = value.toDouble();
}

void readValue(const QJsonValue& value, QStringList& field) {
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    // An empty array keeps the earlier list, as the text readers do.
    if (array.isEmpty())
        return;
    QStringList lines;
    lines.reserve(array.size());
    // Each element goes through jsonText, so [1, "a", {}] gives "1", "a" and "{}", and a null
    // element gives an empty line.
    for (const QJsonValue& element : array)
        lines.append(jsonText(element));
    field = std::move(lines);
}

// Fills the existing nested record in place, so its fields missing from the new object keep their
// values.
template <std::derived_from<TClassPadrao> R> void readValue(const QJsonValue& value, R& field) {
    if (value.isObject())
        field.fill(value.toObject());
}

template <std::derived_from<TClassPadrao> R> void readValue(const QJsonValue& value, std::vector<R>& field) {
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    if (array.isEmpty())
        return;
    // The old list is dropped only once a non-empty array has arrived. Elements that are not
    // objects are skipped, so an array of plain values leaves an empty list.
    field.clear();
    field.reserve(std::size_t(array.size()));
    for (const QJsonValue& element : array) {
        if (element.isObject())
            field.emplace_back().fill(element.toObject());
    }
}

// Written back with the same options as read: empty texts and empty arrays are left out.
void writeValue(QJsonObject& out, QStringView key, const QString& field) {
    // The Boolean and number writers below always write, even default values. Only texts and lists
    // can be absent from the output.
    if (!field.isEmpty())
        out.insert(key, field);
}
void writeValue(QJsonObject& out, QStringView key, bool field) {
    out.insert(key, field);
}
void writeValue(QJsonObject& out, QStringView key, int field) {
    out.insert(key, field);
}
void writeValue(QJsonObject& out, QStringView key, double field) {
    out.insert(key, field);
}
void writeValue(QJsonObject& out, QStringView key, const QStringList& field) {
    if (!field.isEmpty())
        out.insert(key, QJsonArray::fromStringList(field));
}
template <std::derived_from<TClassPadrao> R>
void writeValue(QJsonObject& out, QStringView key, const R& field) {
    // A nested record is always written, even when its own writers emit no keys.
    out.insert(key, field.toJsonObject());
}
template <std::derived_from<TClassPadrao> R>
void writeValue(QJsonObject& out, QStringView key, const std::vector<R>& field) {
    if (field.empty())
        return;
    QJsonArray array;
    for (const R& element : field)
        array.append(element.toJsonObject());
    out.insert(key, array);
}

// ---- The mapping of one class: its own fields, found by key without regard to case.

template <class R> struct FieldEntry {
    QStringView key;
    void (*read)(R&, const QJsonValue&);
    void (*write)(const R&, QJsonObject&, QStringView);
};

template <class R, auto Member> FieldEntry<R> makeField(QStringView memberName) {
    // sliced(1) drops the first character of the member's name: FResult maps to "Result", fNumber
    // to "Number" and F_serialized to "_serialized". The lambdas capture nothing, so they convert
    // to plain function pointers.
    return {memberName.sliced(1),
            [](R& record, const QJsonValue& value) { readValue(value, record.*Member); },
            [](const R& record, QJsonObject& out, QStringView key) { writeValue(out, key, record.*Member); }};
}

bool keyLess(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

template <class R> class FieldTable {
public:
    FieldTable(std::initializer_list<FieldEntry<R>> entries)
        : m_entries(entries) {
        // lower_bound can only find keys because the entries are sorted here in the same
        // case-insensitive order that read() searches with.
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const FieldEntry<R>& a, const FieldEntry<R>& b) { return keyLess(a.key, b.key); });
    }

    bool read(R& record, QStringView key, const QJsonValue& value) const {
        const auto it =
            std::lower_bound(m_entries.begin(), m_entries.end(), key,
                             [](const FieldEntry<R>& entry, QStringView k) { return keyLess(entry.key, k); });
        // lower_bound gives the first entry not below the key, so an equal key is either found
        // there or not at all. Returning false sends the key on to the parent class.
        if (it == m_entries.end() || it->key.compare(key, Qt::CaseInsensitive) != 0)
            return false;
        it->read(record, value);
        return true;
    }

    void write(const R& record, QJsonObject& out) const {
        for (const FieldEntry<R>& entry : m_entries)
            entry.write(record, out, entry.key);
    }

private:
    std::vector<FieldEntry<R>> m_entries;
};

// The JSON key of a field is its name without the leading "F".
#define FIELD(member) makeField<Self, &Self::member>(u"" #member)

// Gives each class its own fieldsOf overload, picked by the pointer type of this, whose table is
// built on first use. A class's own fields are tried before its parent's, so a same-named own
// field wins on reading. On writing the parent goes first, and the class's insert replaces any key
// the parent wrote.
#define RECORD_FIELDS(Class, Parent, ...)                                                                    \
    namespace {                                                                                              \
    const FieldTable<Class>& fieldsOf(const Class*) {                                                        \
        using Self = Class;                                                                                  \
        static const FieldTable<Class> table{__VA_ARGS__};                                                   \
        return table;                                                                                        \
    }                                                                                                        \
    }                                                                                                        \
    bool Class::assignField(QStringView key, const QJsonValue& value) {                                      \
        return fieldsOf(this).read(*this, key, value) || Parent::assignField(key, value);                    \
    }                                                                                                        \
    void Class::writeFields(QJsonObject& out) const {                                                        \
        Parent::writeFields(out);                                                                            \
        fieldsOf(this).write(*this, out);                                                                    \
    }

// The result text cut into one id per line, as the group answers have always been read.
QStringList groupLines(QString text, bool admins) {
    // Traced for {"result":["a@g","b@g"]}: the quote-comma pair becomes CR LF and the quotes go,
    // giving {result:[a@g CR LF b@g]}. Then the prefix and the closing "]}" go, leaving a@g CR LF
    // b@g.
    text.replace(QStringLiteral("\","), QStringLiteral("\r\n"));
    text.remove(u'"');
    text.remove(QStringLiteral("{result:["));
    // The admin form strips every bracket and closing brace anywhere in the text, while the other
    // form strips only "]}" pairs.
    if (admins) {
        text.remove(u'[');
        text.remove(u']');
        text.remove(u'}');
    } else {
        text.remove(QStringLiteral("]}"));
    }
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // Splits on CR LF, a lone CR or a lone LF, each counting as one break. Blank lines between
    // breaks are kept.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A final break adds no empty last line, and an empty text gives no lines at all.
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

} // namespace

// ---- TClassPadrao

void TClassPadrao::read(const QString& json) {
    // This is cleared before parsing, so it is false even when the text is not an object or
    // parseObject raises.
    FInjectWorking = false;
    const std::optional<QJsonObject> object = parseObject(json);
    // A text that is not a JSON object leaves every field as it was, FJsonString included.
    if (!object)
        return;
    fill(*object);
    // The raw text is kept only after a successful fill.
    FJsonString = json;
    // Derived after the fill, so it follows the name the text carried, or the earlier name if the
    // text had none.
    FTypeHeader = StrToTypeHeader(FName);
}

void TClassPadrao::fill(const QJsonObject& object) {
    // assignField's answer is ignored, so keys that no class in the chain knows are silently
    // dropped.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        assignField(it.key(), it.value());
}

bool TClassPadrao::assignField(QStringView key, const QJsonValue& value) {
    // This is the end of every assignField chain, and "name" is the only key known at this level.
    if (key.compare(u"name", Qt::CaseInsensitive) != 0)
        return false;
    readValue(value, FName);
    return true;
}

void TClassPadrao::writeFields(QJsonObject& out) const {
    writeValue(out, u"Name", FName);
}

QJsonObject TClassPadrao::toJsonObject() const {
    QJsonObject out;
    writeFields(out);
    return out;
}

// Compact form without blanks. Keys are the field names without their first letter, with empty
// texts and lists left out.
QString TClassPadrao::ToJsonString() const {
    return QString::fromUtf8(QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact));
}

bool TClassPadraoString::assignField(QStringView key, const QJsonValue& value) {
    // "result" is matched here before the key passes to the base, which knows only "name".
    if (key.compare(u"result", Qt::CaseInsensitive) == 0) {
        readValue(value, FResult);
        return true;
    }
    return TClassPadrao::assignField(key, value);
}

void TClassPadraoString::writeFields(QJsonObject& out) const {
    TClassPadrao::writeFields(out);
    writeValue(out, u"Result", FResult);
}

template <class T> bool TClassPadraoList<T>::assignField(QStringView key, const QJsonValue& value) {
    // The list is replaced only by a non-empty array, and its non-object elements are skipped.
    if (key.compare(u"result", Qt::CaseInsensitive) == 0) {
        readValue(value, FResult);
        return true;
    }
    return TClassPadrao::assignField(key, value);
}

template <class T> void TClassPadraoList<T>::writeFields(QJsonObject& out) const {
    TClassPadrao::writeFields(out);
    writeValue(out, u"Result", FResult);
}

// ---- Field tables

RECORD_FIELDS(TResponseBattery, TClassPadrao, FIELD(FResult))
RECORD_FIELDS(TResponseWhatsappVersion, TClassPadrao, FIELD(FResult))
RECORD_FIELDS(TResponseStatusMessage, TClassPadrao, FIELD(FResult))
RECORD_FIELDS(TResponseCheckIsConnected, TClassPadrao, FIELD(FResult))
RECORD_FIELDS(TOnChangeConnect, TClassPadrao, FIELD(FResult))
RECORD_FIELDS(TResponseCheckIsValidNumber, TClassPadrao, FIELD(FResult), FIELD(fNumber))
RECORD_FIELDS(TReturnCheckNumber, TClassPadrao, FIELD(Fid), FIELD(Fvalid))
RECORD_FIELDS(TReturnIncomingCall, TClassPadrao, FIELD(FContact))
RECORD_FIELDS(TResponseGetProfilePicThumb, TClassPadrao, FIELD(fBase64))
RECORD_FIELDS(TRetornoAllGroups, TClassPadrao, FIELD(FNumbers))
RECORD_FIELDS(TRetornoAllGroupAdmins, TClassPadrao, FIELD(FNumbers))
RECORD_FIELDS(TChatStatesClass, TClassPadrao, FIELD(FTeste))
RECORD_FIELDS(TParticipantsClass, TClassPadrao, FIELD(FId), FIELD(FIsAdmin), FIELD(FIsSuperAdmin))
RECORD_FIELDS(TLastReceivedKeyClass, TClassPadrao, FIELD(F_serialized), FIELD(FId), FIELD(FRemote),
              FIELD(FFromMe))
RECORD_FIELDS(TProfilePicThumbObjClass, TClassPadrao, FIELD(FEurl), FIELD(FId), FIELD(FImg), FIELD(FImgFull),
              FIELD(FTag))
RECORD_FIELDS(TPhoneClass, TClassPadrao, FIELD(Fdevice_manufacturer), FIELD(Fdevice_model),
              FIELD(Fos_build_number), FIELD(Fos_version), FIELD(Fmnc), FIELD(Fmcc), FIELD(Fwa_version))
RECORD_FIELDS(TMediaDataPreviewClass, TClassPadrao, FIELD(F_retainCount), FIELD(F_inAutoreleasePool),
              FIELD(Freleased), FIELD(Fbody), FIELD(F_b64))
RECORD_FIELDS(TContactClass, TClassPadrao, FIELD(FId), FIELD(Fpushname), FIELD(FType), FIELD(FverifiedName),
              FIELD(Fmsgs), FIELD(FstatusMute), FIELD(FsectionHeader), FIELD(FLabels), FIELD(FFormattedName),
              FIELD(FIsMe), FIELD(FIsMyContact), FIELD(FIsPSA), FIELD(FIsUser), FIELD(FIsWAContact),
              FIELD(FProfilePicThumb), FIELD(FProfilePicThumbObj))
RECORD_FIELDS(TSenderClass, TClassPadrao, FIELD(FFormattedName), FIELD(FId), FIELD(FIsBusiness),
              FIELD(FIsEnterprise), FIELD(FIsMe), FIELD(FfromMe), FIELD(FIsMyContact), FIELD(FIsPSA),
              FIELD(FIsUser), FIELD(FIsWAContact), FIELD(FLabels), FIELD(FProfilePicThumbObj),
              FIELD(FProfilePicThumb), FIELD(FPushname), FIELD(FStatusMute), FIELD(FType),
              FIELD(FverifiedName))
RECORD_FIELDS(TMediaDataClass, TClassPadrao, FIELD(Ftype), FIELD(FmediaStage), FIELD(Fsize), FIELD(Ffilehash),
              FIELD(Fmimetype), FIELD(FmediaBlob), FIELD(FfullHeight), FIELD(FfullWidth), FIELD(FaspectRatio),
              FIELD(FanimationDuration), FIELD(FanimatedAsNewMsg), FIELD(F_swStreamingSupported),
              FIELD(F_listeningToSwSupport), FIELD(Fpreview))
RECORD_FIELDS(TGroupMetadataClass, TClassPadraoList<TParticipantsClass>, FIELD(FCreation), FIELD(FDesc),
              FIELD(FDescId), FIELD(FDescOwner), FIELD(FDescTime), FIELD(FId), FIELD(FOwner),
              FIELD(FParticipants), FIELD(FPendingParticipants), FIELD(FRestrict))
RECORD_FIELDS(TPresenceClass, TClassPadraoList<TChatStatesClass>, FIELD(FChatstates), FIELD(FId))
RECORD_FIELDS(TChatClass, TClassPadraoList<TMessagesClass>, FIELD(FId), FIELD(FPendingMsgs),
              FIELD(FLastReceivedKey), FIELD(FT), FIELD(FUnreadCount), FIELD(FArchive), FIELD(FIsReadOnly),
              FIELD(FModifyTag), FIELD(FMuteExpiration), FIELD(FNotSpam), FIELD(FPin), FIELD(Fmsgs),
              FIELD(FKind), FIELD(FIsGroup), FIELD(FContact), FIELD(FGroupMetadata), FIELD(FPresence),
              FIELD(FMessages), FIELD(FIsAnnounceGrpRestrict))
RECORD_FIELDS(TMessagesClass, TClassPadrao, FIELD(FId), FIELD(FBody), FIELD(FType), FIELD(FT),
              FIELD(FNotifyName), FIELD(FFrom), FIELD(FFromMe), FIELD(FTo), FIELD(FSelf), FIELD(FAck),
              FIELD(FInvis), FIELD(FIsNewMsg), FIELD(FStar), FIELD(FRecvFresh), FIELD(FLat), FIELD(FLng),
              FIELD(FSubType), FIELD(FCaption), FIELD(FdeprecatedMms3Url), FIELD(FdirectPath),
              FIELD(Fmimetype), FIELD(Ffilehash), FIELD(Fuploadhash), FIELD(FSize), FIELD(Ffilename),
              FIELD(FmediaKey), FIELD(FmediaKeyTimestamp), FIELD(FpageCount), FIELD(FBroadcast),
              FIELD(FMentionedJidList), FIELD(FIsForwarded), FIELD(FLabels), FIELD(FSender),
              FIELD(FTimestamp), FIELD(FContent), FIELD(FIsGroupMsg), FIELD(FIsMMS), FIELD(FIsMedia),
              FIELD(FIsNotification), FIELD(FIsPSA), FIELD(FChat), FIELD(FChatId), FIELD(FquotedMsgObj),
              FIELD(FMediaData), FIELD(FprofilePicThumb), FIELD(FselectedId), FIELD(FselectedButtonId))
RECORD_FIELDS(TGetMeClass, TClassPadrao, FIELD(Fbattery), FIELD(Flocate), FIELD(Flc), FIELD(FserverToken),
              FIELD(Fplugged), FIELD(Fpushname), FIELD(Flg), FIELD(Fme), FIELD(Fphone), FIELD(Fstatus))
RECORD_FIELDS(TResultQRCodeClass, TClassPadrao, FIELD(FAQrCode), FIELD(FAQrCodeSucess), FIELD(FAImageDif))
RECORD_FIELDS(TQrCodeClass, TClassPadrao, FIELD(FResult))

// ---- Special readings

void TResponseMyNumber::read(const QString& json) {
    TClassPadraoString::read(json);
    const qsizetype at = FResult.indexOf(u'@');
    FResult = at < 0 ? QString() : FResult.left(at);
}

// No parsing takes place: the whole text, whatever it is, becomes the result.
void TResponseIsDelivered::read(const QString& json) {
    FInjectWorking = false;
    FResult = json;
}

void TReturnIncomingCall::read(const QString& json) {
    FInjectWorking = false;
    bool isJson = false;
    const std::optional<QJsonObject> object = parseObject(json, &isJson);
    // A JSON value that is not an object, such as an array, raises. A text that is not JSON at all
    // is ignored and leaves FContact as it was.
    if (!object) {
        if (isJson)
            throw JsonConversionError(QStringLiteral("A chamada recebida não é um objeto JSON"));
        return;
    }
    // Unlike the field readers, this always overwrites. A missing result gives an empty FContact,
    // and an object result gives its compact JSON.
    FContact = jsonText(object->value(u"result"));
}

// A text of 35 characters or fewer leaves fBase64 unchanged. For a 40-character text, the 5
// characters from index 33 are kept.
void TResponseGetProfilePicThumb::read(const QString& json) {
    FInjectWorking = false;
    // The picture address arrives inside a fixed wrapper of 33 characters in front, 2 behind.
    if (json.size() > 35)
        fBase64 = json.sliced(33, json.size() - 35);
}

void TRetornoAllGroups::read(const QString& json) {
    TClassPadrao::read(json);
    // FNumbers is cut from the raw text whether or not the text parsed as an object, and replaces
    // any earlier list.
    FNumbers = groupLines(json, false);
}

void TRetornoAllGroupAdmins::read(const QString& json) {
    TClassPadrao::read(json);
    FNumbers = groupLines(json, true);
}

void TPresenceClass::fill(const QJsonObject& object) {
    TClassPadraoList<TChatStatesClass>::fill(object);
    // Runs after the fill, so FResult mirrors FChatstates and any "result" key in the object is
    // overwritten.
    FResult = FChatstates;
}

void TChatClass::fill(const QJsonObject& object) {
    TClassPadraoList<TMessagesClass>::fill(object);
    // Matched without regard to case. Any other kind, an empty one included, counts as a list.
    if (FKind.compare(u"chat", Qt::CaseInsensitive) == 0)
        FKindTypeNumber = TTypeNumber::TypContact;
    else if (FKind.compare(u"group", Qt::CaseInsensitive) == 0)
        FKindTypeNumber = TTypeNumber::TypGroup;
    else
        FKindTypeNumber = TTypeNumber::TypList;
}

// ---- TClassAllGroupContacts

void TClassAllGroupContacts::fill(const QJsonObject& object) {
    // Only "result" is read here. "name" and every other key are ignored, unlike in the records
    // built on TClassPadrao.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(u"result", Qt::CaseInsensitive) == 0)
            readValue(it.value(), FResult);
    }
}

std::unique_ptr<TClassAllGroupContacts> TClassAllGroupContacts::Create(const QString& pAJsonString) {
    auto record = std::make_unique<TClassAllGroupContacts>();
    // A text that is not an object gives an empty record, whereas FromJsonString below raises for
    // it. Both raise JsonRecordLimit for an object beyond the bounds.
    if (const std::optional<QJsonObject> object = parseObject(pAJsonString))
        record->fill(*object);
    return record;
}

std::unique_ptr<TClassAllGroupContacts> TClassAllGroupContacts::FromJsonString(const QString& pAJsonString) {
    const std::optional<QJsonObject> object = parseObject(pAJsonString);
    if (!object)
        throw JsonConversionError(QStringLiteral("O texto não é um objeto JSON"));
    auto record = std::make_unique<TClassAllGroupContacts>();
    record->fill(*object);
    return record;
}

// Only Result is written, so an empty list gives "{}".
QString TClassAllGroupContacts::ToJsonString() const {
    QJsonObject out;
    writeValue(out, u"Result", FResult);
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// ---- QR code

void TResultQRCodeClass::ProcessQrCode(QString& lastQrCode) {
    // The same code as last time only clears FAImageDif. The image, stream and success flag from
    // the earlier call stay.
    if (FAQrCode == lastQrCode) {
        FAImageDif = false;
        return;
    }
    // The code is recorded before decoding, so a code that fails to decode is not tried again when
    // it repeats.
    lastQrCode = FAQrCode;
    FAImageDif = true;
    FAQrCodeImageStream.clear();
    FAQrCodeImage = QImage();
    FAQrCodeSucess = false;

    // Drops the 22 characters of "data:image/png;base64,". Anything as short as a captured
    // placeholder (3000 bytes with its line break) is no code yet.
    const QString encoded = FAQrCode.mid(22);
    // The encoded part must exceed 2998 UTF-8 bytes. Anything shorter leaves the image cleared and
    // FAQrCodeSucess false.
    if (encoded.toUtf8().size() + 2 <= 3000)
        return;
    // Base64 is ASCII, so the Latin-1 conversion loses nothing for a well-formed code.
    FAQrCodeImageStream = QByteArray::fromBase64(encoded.toLatin1());
    // Success is set only when the bytes decode as a PNG image.
    FAQrCodeSucess = FAQrCodeImage.loadFromData(FAQrCodeImageStream, "PNG");
}

std::unique_ptr<TQrCodeClass> TQrCodeClass::Create(const QString& pAJsonString, QString& lastQrCode,
                                                   TQrCodeRets expected) {
    // The capture script writes its envelope without blanks, so the code's value starts at the
    // 42nd character: "data" for a data address, "http" for a link, "/img" for an image path.
    const QStringView head = QStringView(pAJsonString).mid(41, 4);
    // A text shorter than 42 characters gives a short or empty head that matches no tag.
    TQrCodeRets found;
    if (head.compare(u"http", Qt::CaseInsensitive) == 0)
        found |= TQrCodeRet::TQR_Http;
    if (head.compare(u"/img", Qt::CaseInsensitive) == 0)
        found |= TQrCodeRet::TQR_Img;
    if (head.compare(u"data", Qt::CaseInsensitive) == 0)
        found |= TQrCodeRet::TQR_Data;
    // An empty expected set accepts any text, even one with no tag. Otherwise a mismatch returns
    // nothing before any parsing, and lastQrCode is left as it was.
    if (expected && !(found & expected))
        return nullptr;

    auto record = TClassPadrao::Create<TQrCodeClass>(pAJsonString);
    record->FTags = found;
    // Compares against the caller's lastQrCode and updates it, so repeated calls with the same
    // code report no new image.
    record->FResult.ProcessQrCode(lastQrCode);
    return record;
}

// The TClassPadraoList members defined above are compiled here for these five element types only.
template class TClassPadraoList<TParticipantsClass>;
template class TClassPadraoList<TChatStatesClass>;
template class TClassPadraoList<TMessagesClass>;
template class TClassPadraoList<TContactClass>;
template class TClassPadraoList<TChatClass>;
