/*
 * Checks how response records are filled from the JSON text that the page script sends back.
 * TClassPadrao::Create<T> parses a line into a record of type T, matching keys regardless of
 * letter case and descending into nested records and arrays. A field is left alone when its value
 * has the wrong type or is empty, and several record types read their result in their own way. The
 * QR code records add tags taken from the code's prefix, plus a "last code" string that the caller
 * keeps between calls so only a new code counts as news. They decode the PNG only above a length
 * threshold. The helpers build a full chat list, a noise PNG as a data address, and a QR envelope
 * line.
 */
#include "relay/engine/ResponseRecords.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Holds one group chat with every nested kind (contact, key, presence, group data, and a message
// with sender, chat and media) and a bare broadcast chat. ID, KIND and NAME are upper case to test
// case-blind matching, and pendingMsgs and archive are strings to test the handling of value
// types.
QString chatsResult() {
    return QStringLiteral(
        R"({"result":[{"ID":"5511988887777@c.us","KIND":"Group","t":1700000000,"unreadCount":3,
"isGroup":true,"pendingMsgs":"true","archive":"yes",
"contact":{"id":"5511988887777@c.us","NAME":"Ana","isMyContact":true,"labels":["a","b"],
  "profilePicThumbObj":{"eurl":"https://pps/1","imgFull":"full"}},
"lastReceivedKey":{"_serialized":"false_5511@c.us_ABC","fromMe":false},
"presence":{"id":"p1","chatstates":[{"teste":"t1"},{"teste":"t2"}]},
"groupMetadata":{"owner":"o@c.us","participants":[{"id":"a@c.us","isAdmin":true},{"id":"b@c.us"}],
  "pendingParticipants":[]},
"messages":[{"id":"m1","body":"oi","t":1700000001,"ack":2,"lat":-23.5,"mentionedJidList":[],
  "sender":{"pushname":"Zé","isMe":false,"fromMe":true},"chat":{"id":"inner@c.us","kind":"chat"},
  "mediaData":{"size":12.5,"fullHeight":640,"preview":{"_b64":"AAA=","_retainCount":2}}}]},
{"id":"b@broadcast","kind":"broadcast"}]})");
}

QString pngDataAddress(int side) {
    // Noise does not compress, so the picture's text is well above the size of a placeholder.
    QImage image(side, side, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random->generate());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Saving into a QBuffer over png writes the encoded file bytes into the array, which are then
    // base64-encoded after the data prefix.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Wraps a code in the envelope the script sends, with name in %1 and code in %2. The code is
// pasted in as is, so it must hold no quote or backslash.
QString qrLine(const QString& code, const QString& name = QStringLiteral("getQrCode")) {
    return QStringLiteral(R"({"name":"%1","result":{"AQrCode":"%2"}})").arg(name, code);
}

} // namespace

TEST(Records, chatListReadsNestedRecordsWithKeysInAnyCase) {
    const auto list = TClassPadrao::Create<TChatList>(chatsResult());
    ASSERT_EQ(list->FResult.size(), 2u);
    const TChatClass& chat = list->FResult[0];
    EXPECT_EQ(chat.FId, u"5511988887777@c.us");
    EXPECT_EQ(chat.FKind, u"Group");
    // KIND "Group" gives TypGroup; further down, the message's inner chat of kind "chat" gives
    // TypContact.
    EXPECT_EQ(chat.FKindTypeNumber, TTypeNumber::TypGroup);
    EXPECT_EQ(chat.FT, 1700000000.0);
    EXPECT_EQ(chat.FUnreadCount, 3.0);
    EXPECT_TRUE(chat.FIsGroup);
    EXPECT_TRUE(chat.FPendingMsgs); // the script's stringified Booleans are read
    EXPECT_FALSE(chat.FArchive);    // a value of the wrong type leaves the field alone
    EXPECT_EQ(chat.FContact.FName, u"Ana");
    EXPECT_TRUE(chat.FContact.FIsMyContact);
    EXPECT_EQ(chat.FContact.FLabels, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(chat.FContact.FProfilePicThumbObj.FImgFull, u"full");
    EXPECT_EQ(chat.FLastReceivedKey.F_serialized, u"false_5511@c.us_ABC");
    ASSERT_EQ(chat.FPresence.FChatstates.size(), 2u);
    // The presence object holds only one array, chatstates, so both FChatstates and FResult are
    // filled from it, with two entries each.
    ASSERT_EQ(chat.FPresence.FResult.size(), 2u);
    EXPECT_EQ(chat.FPresence.FResult[1].FTeste, u"t2");
    ASSERT_EQ(chat.FGroupMetadata.FParticipants.size(), 2u);
    EXPECT_TRUE(chat.FGroupMetadata.FParticipants[0].FIsAdmin);
    EXPECT_TRUE(chat.FGroupMetadata.FPendingParticipants.empty());
    ASSERT_EQ(chat.FMessages.size(), 1u);
    const TMessagesClass& message = chat.FMessages[0];
    EXPECT_EQ(message.FBody, u"oi");
    EXPECT_EQ(message.FAck, 2.0);
    EXPECT_EQ(message.FLat, -23.5);
    EXPECT_EQ(message.FSender.FPushname, u"Zé");
    // The sender's fromMe and isMe are separate fields, here true and false.
    EXPECT_TRUE(message.FSender.FfromMe);
    EXPECT_FALSE(message.FSender.FIsMe);
    EXPECT_EQ(message.FChat.FId, u"inner@c.us");
    EXPECT_EQ(message.FChat.FKindTypeNumber, TTypeNumber::TypContact);
    EXPECT_EQ(message.FMediaData.Fsize, 12.5);
    EXPECT_EQ(message.FMediaData.FfullHeight, 640);
    EXPECT_EQ(message.FMediaData.Fpreview.F_b64, u"AAA=");
    EXPECT_EQ(message.FMediaData.Fpreview.F_retainCount, 2);
    // The second chat uses lower-case id and kind, and kind "broadcast" gives TypList.
    EXPECT_EQ(list->FResult[1].FKindTypeNumber, TTypeNumber::TypList);
}

TEST(Records, commonFieldsAndTheKindComeFromTheEnvelope) {
    const QString line = QStringLiteral(R"({"name":"getBatteryLevel","result":"77"})");
    const auto battery = TClassPadrao::Create<TResponseBattery>(line);
    // FJsonString keeps the whole input line; FName and FTypeHeader come from "name", here
    // getBatteryLevel giving Th_GetBatteryLevel.
    EXPECT_EQ(battery->FJsonString, line);
    EXPECT_EQ(battery->FName, u"getBatteryLevel");
    EXPECT_EQ(battery->FTypeHeader, TTypeHeader::Th_GetBatteryLevel);
    EXPECT_EQ(battery->FResult, u"77");
    EXPECT_FALSE(battery->FInjectWorking);

    // Numbers, Booleans and objects read into text fields as they are written.
    EXPECT_EQ(TClassPadrao::Create<TResponseBattery>(QStringLiteral(R"({"result":85})"))->FResult, u"85");
    // An object result comes back as compact JSON text, with no spaces.
    EXPECT_EQ(TClassPadrao::Create<TResponseBattery>(QStringLiteral(R"({"result":{"a":1}})"))->FResult,
              u"{\"a\":1}");
}

TEST(Records, emptyTextsAndArraysLeaveTheFieldAlone) {
    // Both keys map to FName and FLabels; the sorted key order puts the filled one first.
    const auto contact = TClassPadrao::Create<TContactClass>(
        QStringLiteral(R"({"Name":"Ana","name":"","Labels":["x"],"labels":[]})"));
    // Were empty values written over filled ones, the later lower-case keys would blank both
    // fields.
    EXPECT_EQ(contact->FName, u"Ana");
    EXPECT_EQ(contact->FLabels, QStringList{QStringLiteral("x")});
}

TEST(Records, textsThatAreNoJsonObjectGiveEmptyRecords) {
    // Empty text, a bare word, a JSON array and a cut-off object all fail to parse as an object;
    // each record then has no stored text, no name, no result, and the header Th_None.
    for (const QString& text :
         {QString(), QStringLiteral("x"), QStringLiteral("[1,2]"), QStringLiteral("{\"name\":")}) {
        const auto record = TClassPadrao::Create<TResponseConsoleMessage>(text);
        EXPECT_TRUE(record->FJsonString.isEmpty()) << text.toStdString();
        EXPECT_TRUE(record->FName.isEmpty());
        EXPECT_TRUE(record->FResult.isEmpty());
        EXPECT_EQ(record->FTypeHeader, TTypeHeader::Th_None);
    }
}

TEST(Records, specialReadings) {
    // The number is kept with its "@c.us" suffix stripped; a result without that suffix gives an
    // empty number.
    EXPECT_EQ(TClassPadrao::Create<TResponseMyNumber>(QStringLiteral(R"({"result":"5511987654321@c.us"})"))
                  ->FResult,
              u"5511987654321");
    EXPECT_EQ(
        TClassPadrao::Create<TResponseMyNumber>(QStringLiteral(R"({"result":"5511987654321"})"))->FResult,
        u"");

    const QString report = QStringLiteral(R"({"result":{"contact":"5511@c.us","status":3,"body":"oi"}})");
    // TResponseIsDelivered keeps the whole input text as its result, whether or not it is JSON.
    EXPECT_EQ(TClassPadrao::Create<TResponseIsDelivered>(report)->FResult, report);
    EXPECT_EQ(TClassPadrao::Create<TResponseIsDelivered>(QStringLiteral("no json"))->FResult, u"no json");

    // Thirty-three filler characters come before the data address, and a closing quote and brace
    // come after it; the expected result is just the address between them. A text as short as
    // "short" gives an empty result.
    const QString wrapped =
        QString(33, u'w') + QStringLiteral("data:image/jpeg;base64,AAAA") + QStringLiteral("\"}");
    EXPECT_EQ(TClassPadrao::Create<TResponseGetProfilePicThumb>(wrapped)->fBase64,
              u"data:image/jpeg;base64,AAAA");
    EXPECT_EQ(TClassPadrao::Create<TResponseGetProfilePicThumb>(QStringLiteral("short"))->fBase64, u"");

    // The contact is the "result" text. A missing result or non-JSON text gives an empty contact,
    // but a JSON array throws JsonConversionError.
    const auto call = TClassPadrao::Create<TReturnIncomingCall>(QStringLiteral(R"({"result":"5511@c.us"})"));
    EXPECT_EQ(call->FContact, u"5511@c.us");
    EXPECT_EQ(TClassPadrao::Create<TReturnIncomingCall>(QStringLiteral(R"({"other":1})"))->FContact, u"");
    EXPECT_EQ(TClassPadrao::Create<TReturnIncomingCall>(QStringLiteral("not json"))->FContact, u"");
    EXPECT_THROW(TClassPadrao::Create<TReturnIncomingCall>(QStringLiteral("[1]")), JsonConversionError);

    // Create tolerates "[]" and gives an empty result, while FromJsonString throws on an array or
    // on non-JSON text; FromJsonString still matches "RESULT" without regard to case.
    EXPECT_EQ(TClassAllGroupContacts::Create(QStringLiteral(R"({"result":"a,b"})"))->FResult, u"a,b");
    EXPECT_EQ(TClassAllGroupContacts::Create(QStringLiteral("[]"))->FResult, u"");
    EXPECT_EQ(TClassAllGroupContacts::FromJsonString(QStringLiteral(R"({"RESULT":"x"})"))->FResult, u"x");
    EXPECT_THROW(TClassAllGroupContacts::FromJsonString(QStringLiteral("[]")), JsonConversionError);
    EXPECT_THROW(TClassAllGroupContacts::FromJsonString(QStringLiteral("nope")), JsonConversionError);
}

TEST(Records, groupListsGiveOneIdPerLine) {
    const QString groups = QStringLiteral(R"({"result":["111-222@g.us","333-444@g.us","555@g.us"]})");
    // A flat array gives one entry per group id.
    EXPECT_EQ(TClassPadrao::Create<TRetornoAllGroups>(groups)->FNumbers,
              (QStringList{QStringLiteral("111-222@g.us"), QStringLiteral("333-444@g.us"),
                           QStringLiteral("555@g.us")}));

    const QString admins = QStringLiteral(R"({"result":[["5511@c.us","5512@c.us"]]})");
    // For admins the result is an array nested in an array, and the inner ids are flattened into
    // one list.
    EXPECT_EQ(TClassPadrao::Create<TRetornoAllGroupAdmins>(admins)->FNumbers,
              (QStringList{QStringLiteral("5511@c.us"), QStringLiteral("5512@c.us")}));

    // Empty text gives an empty list rather than an exception.
    EXPECT_TRUE(TClassPadrao::Create<TRetornoAllGroups>(QString())->FNumbers.isEmpty());
}

TEST(Records, chatKindsIgnoreCase) {
    struct Case {
        const char16_t* kind;
        TTypeNumber expected;
    };
    // "chat" in any letter case gives TypContact and "Group" gives TypGroup, while "broadcast" and
    // an empty kind both fall to TypList.
    for (const Case& c : {Case{u"chat", TTypeNumber::TypContact}, Case{u"CHAT", TTypeNumber::TypContact},
                          Case{u"Group", TTypeNumber::TypGroup}, Case{u"broadcast", TTypeNumber::TypList},
                          Case{u"", TTypeNumber::TypList}}) {
        const auto chat =
            TClassPadrao::Create<TChatClass>(QStringLiteral(R"({"kind":"%1"})").arg(QStringView(c.kind)));
        EXPECT_EQ(chat->FKindTypeNumber, c.expected) << QStringView(c.kind).toString().toStdString();
    }
}

TEST(Records, getMeReadsNestedPhoneAndSkipsValuesOfTheWrongType) {
    // battery is text where a number is expected, so Fbattery keeps 0. status is a string where a
    // record is expected, so Fstatus stays empty. phone is read as a nested record.
    const auto me = TClassPadrao::Create<TGetMeClass>(QStringLiteral(
        R"({"battery":"high","plugged":true,"pushname":"Loja","phone":{"device_model":"X1","wa_version":"2.3"},"status":"busy"})"));
    EXPECT_EQ(me->Fbattery, 0);
    EXPECT_TRUE(me->Fplugged);
    EXPECT_EQ(me->Fpushname, u"Loja");
    EXPECT_EQ(me->Fphone.Fdevice_model, u"X1");
    EXPECT_EQ(me->Fphone.Fwa_version, u"2.3");
    EXPECT_TRUE(me->Fstatus.FResult.isEmpty());
}

TEST(Records, writtenBackJsonReadsToTheSameRecord) {
    const auto list = TClassPadrao::Create<TChatList>(chatsResult());
    // After one round trip through ToJsonString the record reads the same and writes the same JSON
    // text again, so the written form is stable.
    const auto again = TClassPadrao::Create<TChatList>(list->ToJsonString());
    ASSERT_EQ(again->FResult.size(), 2u);
    EXPECT_EQ(again->FResult[0].FContact.FName, u"Ana");
    EXPECT_EQ(again->FResult[0].FMessages[0].FSender.FPushname, u"Zé");
    EXPECT_EQ(again->FResult[0].FGroupMetadata.FParticipants.size(), 2u);
    EXPECT_EQ(again->ToJsonString(), list->ToJsonString());
}

// ---- QR code

TEST(QrRecords, tagsComeFromTheFirstCharactersOfTheCode) {
    struct Case {
        QString code;
        TQrCodeRets tags;
    };
    // Tags come from the start of the code, regardless of letter case, so "DATA:" still gives
    // TQR_Data; a code with no known start gives an empty tag set.
    const Case cases[] = {{QStringLiteral("data:image/png;base64,AAAA"), TQrCodeRet::TQR_Data},
                          {QStringLiteral("https://x/qr"), TQrCodeRet::TQR_Http},
                          {QStringLiteral("/img/qr.png"), TQrCodeRet::TQR_Img},
                          {QStringLiteral("DATA:x"), TQrCodeRet::TQR_Data},
                          {QStringLiteral("xyz"), TQrCodeRets()}};
    for (const Case& c : cases) {
        QString last;
        // last is the caller's memory of the previous code; an accepted code is written into it.
        const auto record = TQrCodeClass::Create(qrLine(c.code), last);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->FTags, c.tags) << c.code.toStdString();
        EXPECT_EQ(record->FResult.FAQrCode, c.code);
        EXPECT_EQ(last, c.code);
    }
    QString last;
    // The third argument is the set of tags the caller accepts. An http code asked for as Data
    // yields no record and leaves last empty; asked for as Http, it is accepted.
    EXPECT_FALSE(TQrCodeClass::Create(qrLine(QStringLiteral("https://x")), last, TQrCodeRet::TQR_Data));
    EXPECT_TRUE(last.isEmpty());
    EXPECT_TRUE(TQrCodeClass::Create(qrLine(QStringLiteral("https://x")), last, TQrCodeRet::TQR_Http));
}

TEST(QrRecords, aNewPictureIsDecodedOnceAndTheSameCodeAgainIsNoNews) {
    const QString code = pngDataAddress(48);
    QString last;
    // On first sight a long PNG code is decoded into a 48 by 48 image with its raw bytes kept, and
    // it counts both as different and as a question.
    const auto first = TQrCodeClass::Create(qrLine(code), last);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->FResult.FAQrCodeSucess);
    EXPECT_TRUE(first->FResult.FAImageDif);
    EXPECT_TRUE(first->FResult.AQrCodeQuestion());
    EXPECT_EQ(first->FResult.FAQrCodeImage.size(), QSize(48, 48));
    EXPECT_FALSE(first->FResult.FAQrCodeImageStream.isEmpty());

    // The same code again, with last already holding it, is neither different nor a question.
    const auto second = TQrCodeClass::Create(qrLine(code), last);
    EXPECT_FALSE(second->FResult.FAImageDif);
    EXPECT_FALSE(second->FResult.AQrCodeQuestion());

    last.clear(); // the console disconnected
    // With last cleared, the same code counts as new again.
    EXPECT_TRUE(TQrCodeClass::Create(qrLine(code), last)->FResult.AQrCodeQuestion());
}

TEST(QrRecords, shortOrBrokenCodesAreNotDecoded) {
    const QString prefix = QStringLiteral("data:image/png;base64,");
    QString last;
    // With 2998 payload characters the code is still marked different but is left undecoded; 2999
    // is the first length that gets decoded.
    const auto atLimit = TQrCodeClass::Create(qrLine(prefix + QString(2998, u'A')), last);
    EXPECT_TRUE(atLimit->FResult.FAImageDif);
    EXPECT_FALSE(atLimit->FResult.FAQrCodeSucess);
    EXPECT_TRUE(atLimit->FResult.FAQrCodeImageStream.isEmpty()); // not even decoded

    const auto aboveLimit = TQrCodeClass::Create(qrLine(prefix + QString(2999, u'A')), last);
    EXPECT_FALSE(aboveLimit->FResult.FAQrCodeImageStream.isEmpty()); // decoded, but no PNG
    EXPECT_FALSE(aboveLimit->FResult.FAQrCodeSucess);
    EXPECT_FALSE(aboveLimit->FResult.AQrCodeQuestion());
}

TEST(QrRecords, anEmptyResultRecordAsTheEngineClearsTheCode) {
    // An empty array, where an object is expected, leaves no code and no image, and raises no
    // question.
    const auto empty = TClassPadrao::Create<TResultQRCodeClass>(QStringLiteral(R"({"result":[]})"));
    EXPECT_TRUE(empty->FAQrCode.isEmpty());
    EXPECT_TRUE(empty->FAQrCodeImage.isNull());
    EXPECT_FALSE(empty->AQrCodeQuestion());
}
