// Every record class is fed the same JSON text. Reading never fails but where a class is meant to
// refuse, and a record written back and read again writes back the same. A text beyond what one
// text may build is refused by every class alike.
#include "../FuzzSupport.h"

#include "relay/engine/ResponseRecords.h"

namespace {

// Written back, read, written back again: the second writing equals the first.
template <class T> void roundTrip(const QString& json) {
    const QString first = TClassPadrao::Create<T>(json)->ToJsonString();
    QString second;
    try {
        second = TClassPadrao::Create<T>(first)->ToJsonString();
    } catch (const JsonRecordLimit&) {
        // Written back with every field, a record can hold more objects than its text did.
        return;
    }
    FUZZ_CHECK(first == second);
}

template <class Read> bool refuses(Read read) {
    try {
        read();
    } catch (const JsonRecordLimit&) {
        return true;
    }
    return false;
}

template <class T> void read(const QString& json) {
    const auto record = TClassPadrao::Create<T>(json);
    FUZZ_CHECK(record != nullptr);
    (void)record->ToJsonString();
}

void readEveryClass(const QString& json) {
    roundTrip<TChatList>(json);
    roundTrip<TRetornoAllContacts>(json);
    roundTrip<TChatClass>(json);
    roundTrip<TMessagesClass>(json);
    roundTrip<TContactClass>(json);
    roundTrip<TSenderClass>(json);
    roundTrip<TMediaDataClass>(json);
    roundTrip<TGroupMetadataClass>(json);
    roundTrip<TPresenceClass>(json);
    roundTrip<TGetMeClass>(json);
    roundTrip<TResponseCheckIsValidNumber>(json);
    roundTrip<TReturnCheckNumber>(json);
    roundTrip<TParticipantsClass>(json);
    roundTrip<TLastReceivedKeyClass>(json);
    roundTrip<TProfilePicThumbObjClass>(json);
    roundTrip<TPhoneClass>(json);
    roundTrip<TMediaDataPreviewClass>(json);
    roundTrip<TChatStatesClass>(json);

    read<TResponseConsoleMessage>(json);
    read<TResponseBattery>(json);
    read<TResponseWhatsappVersion>(json);
    read<TResponseStatusMessage>(json);
    read<TResponseCheckIsConnected>(json);
    read<TOnChangeConnect>(json);
    read<TResponseIsDelivered>(json);
    read<TResponseGetProfilePicThumb>(json);
    read<TRetornoAllGroups>(json);
    read<TRetornoAllGroupAdmins>(json);
    read<TResultQRCodeClass>(json);

    const auto myNumber = TClassPadrao::Create<TResponseMyNumber>(json);
    FUZZ_CHECK(!myNumber->FResult.contains(u'@'));

    try {
        read<TReturnIncomingCall>(json);
    } catch (const JsonConversionError&) {
    }
    (void)TClassAllGroupContacts::Create(json)->ToJsonString();
    try {
        (void)TClassAllGroupContacts::FromJsonString(json);
    } catch (const JsonConversionError&) {
    }

    // The same text twice: the second capture is never news.
    QString last;
    const auto first = TQrCodeClass::Create(json, last);
    FUZZ_CHECK(first != nullptr);
    const auto second = TQrCodeClass::Create(json, last);
    FUZZ_CHECK(!second->FResult.FAImageDif && !second->FResult.AQrCodeQuestion());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString json = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (refuses([&json] { readEveryClass(json); })) {
        FUZZ_CHECK(refuses([&json] { (void)TClassPadrao::Create<TChatList>(json); }));
        FUZZ_CHECK(refuses([&json] { (void)TClassAllGroupContacts::Create(json); }));
        QString last;
        FUZZ_CHECK(refuses([&json, &last] { (void)TQrCodeClass::Create(json, last); }));
    }
    return 0;
}
