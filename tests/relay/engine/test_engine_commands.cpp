/*
 * Tests how the engine validates, delays and sends commands to a fake console that records each
 * script in console->host.scripts. Errors are collected in errors, and time moves only through
 * clock.advance, which is when delayed commands run. The random delay comes from an injected
 * source, so each test sets the next delay exactly. Refused commands report one error and queue
 * nothing. Accepted ones count in commandsInFlight until they run, and they are dropped without a
 * report if the console is gone or not connected by then.
 */
#include "EngineFixture.h"

#include <QFile>

#include <functional>

namespace {

const QString kNumber = u"1198765432"_qs;     // area code and subscriber number
// The adjusted form of kNumber. The expected error texts end with it whenever the number passed
// the adjustment.
const QString kId = u"551198765432@c.us"_qs;  // what the adjustment makes of it
const QString kNoAt = u"5511987654321234"_qs; // too long to adjust: passes unchanged, without "@"
const QString kTooShort = u"12345"_qs;        // too short for the adjustment
const QString kNoContent = u"Não existe nenhum conteúdo a ser enviado na mensagem"_qs;

class EngineCommandsTest : public EngineFixture {
protected:
    // The session is started and marked connected so that commands are accepted. Scripts and
    // errors left by that start are then cleared, so each test counts only its own.
    EngineCommandsTest() {
        startSession();
        console->notify(TTypeHeader::Th_Connected);
        console->host.scripts.clear();
        errors.clear();
        // Predictable delays: the test says what the next random number is.
        engine->setRandomSource([this](int bound) {
            lastBound = bound;
            return nextDelay;
        });
    }

    const QStringList& scripts() const { return console->host.scripts; }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        install.writeFile(name, bytes);
        return install.path(name);
    }

    int nextDelay = 0;
    int lastBound = 0;
};

} // namespace

TEST_F(EngineCommandsTest, RefusedCommandsReportAndSendNothing) {
    const QString missing = install.path(u"nao-existe.pdf"_qs);
    const QString empty = writeFile(u"vazio.pdf"_qs, {});
    const QString picture = writeFile(u"foto.png"_qs, QByteArrayLiteral("\x89PNG"));
    struct Row {
        const char* what;
        std::function<void()> command;
        QString error;
    };
    // Each expected error is the message, " | ", and then the adjusted id or the argument that
    // failed. For example, the survey row carries its two-space title, the link row its one-space
    // text, and the location row its latitude.
    const Row table[] = {
        {"number without @", [&] { engine->Send(kNoAt, u"oi"_qs); }, u"Número inválido | "_qs + kNoAt},
        {"number too short", [&] { engine->Send(kTooShort, u"oi"_qs); },
         u"Número inválido | "_qs + kTooShort},
        {"blank message", [&] { engine->Send(kNumber, u" \t "_qs); }, kNoContent + u" | "_qs + kId},
        {"empty message", [&] { engine->Send(kNumber, {}); }, kNoContent + u" | "_qs + kId},
        {"file bad number", [&] { engine->SendFile(kNoAt, picture); },
         u"SendFile: Número inválido | "_qs + kNoAt},
        {"file missing", [&] { engine->SendFile(kNumber, missing); },
         u"SendFile: O caminho %1 é inválido | "_qs.arg(missing) + kId},
        {"file empty", [&] { engine->SendFile(kNumber, empty); },
         u"SendFile: Erro no arquivo repassado (%1) | "_qs.arg(empty) + kId},
        {"file is a folder", [&] { engine->SendFile(kNumber, install.folder()); },
         u"SendFile: O caminho %1 é inválido | "_qs.arg(install.folder()) + kId},
        {"image buttons missing", [&] { engine->SendImgButtons(kNumber, missing, u"[]"_qs); },
         u"SendImgButtons: O caminho %1 é inválido | "_qs.arg(missing) + kId},
        {"base64 empty", [&] { engine->SendBase64({}, kNumber, u"a.pdf"_qs, {}); },
         kNoContent + u" | "_qs + kId},
        {"buttons title", [&] { engine->SendButtons(kNumber, u" "_qs, u"[]"_qs); },
         kNoContent + u" | "_qs + kId},
        {"list title", [&] { engine->SendButtonList(kNumber, u"a"_qs, u""_qs, u"c"_qs, u"[]"_qs); },
         kNoContent + u" | "_qs + kId},
        {"survey title", [&] { engine->sendSurvey(kNumber, u"  "_qs, u"[]"_qs); }, kNoContent + u" |   "_qs},
        {"contact", [&] { engine->SendContact(kNumber, {}); }, kNoContent + u" | "_qs + kId},
        {"link", [&] { engine->SendLinkPreview(kNumber, u" "_qs, u"veja"_qs); }, kNoContent + u" |  "_qs},
        {"location", [&] { engine->SendLocation(kNumber, u"-23.5"_qs, u""_qs, u"aqui"_qs); },
         kNoContent + u" | -23.5"_qs},
        {"group name", [&] { engine->createGroup(u""_qs, kNumber); }, kNoContent + u" | "_qs + kId},
        {"valid number", [&] { engine->CheckIsValidNumber(kNoAt); }, u"Número inválido | "_qs + kNoAt},
        {"participant", [&] { engine->GroupAddParticipant(u"g@g.us"_qs, kTooShort); },
         u"Número inválido | "_qs + kTooShort},
        {"group leave", [&] { engine->GroupLeave(u""_qs); }, kNoContent + u" | "_qs},
        {"invite link", [&] { engine->GetGroupInviteLink(u" "_qs); }, kNoContent + u" |  "_qs},
        {"status contact", [&] { engine->GetStatusContact(kNoAt); }, u"Número inválido | "_qs + kNoAt},
    };
    // Every row must report exactly one error, throw nothing, and leave no command in flight.
    for (const Row& row : table) {
        errors.clear();
        EXPECT_NO_THROW(row.command()) << row.what;
        EXPECT_EQ(errors, QStringList{row.error}) << row.what;
        EXPECT_EQ(engine->commandsInFlight(), 0) << row.what;
    }
    // Advancing past any delay shows that none of the refused commands sent a script later.
    clock.advance(2000);
    EXPECT_TRUE(scripts().isEmpty());
}

TEST_F(EngineCommandsTest, WithoutAConsoleOrWhileTerminatingNothingHappens) {
    // While the application terminates, even an invalid number is ignored without an error.
    application.terminating = true;
    engine->Send(kNoAt, u"oi"_qs);
    engine->Send(kNumber, u"oi"_qs);
    engine->GetMe();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(engine->commandsInFlight(), 0);

    application.terminating = false;
    engine->Disconnect();
    // After kForgetConsoleAfterMs the engine drops its console. From then on, calls do nothing and
    // report nothing, and GetChat returns null.
    clock.advance(TWhatsEngine::kForgetConsoleAfterMs);
    ASSERT_EQ(engine->FrmConsole(), nullptr);
    engine->Send(kNoAt, u"oi"_qs);
    engine->SendFile(kNumber, u"/nao/existe"_qs);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(engine->commandsInFlight(), 0);
    EXPECT_EQ(engine->GetChat(0), nullptr);
}

TEST_F(EngineCommandsTest, SendReturnsBeforeItsWorkWhichRunsAfterTheRandomDelay) {
    nextDelay = 700;
    engine->Send(kNumber, u"Olá cliente"_qs, u"1"_qs);
    // The bound is the AutoDelay of 1000, and the delay is the number returned, here 700 ms.
    EXPECT_EQ(lastBound, 1000); // a random number below Config.AutoDelay
    EXPECT_EQ(engine->commandsInFlight(), 1);
    EXPECT_TRUE(scripts().isEmpty());

    // At 699 ms nothing has run, and at 700 ms the whole command runs as one step.
    clock.advance(699);
    EXPECT_TRUE(scripts().isEmpty());
    clock.advance(1);
    EXPECT_EQ(engine->commandsInFlight(), 0);
    ASSERT_EQ(scripts().size(), 4);
    EXPECT_TRUE(scripts()[0].contains(u"sendSeen(\"551198765432@c.us\")"_qs));
    EXPECT_TRUE(scripts()[1].contains(u"sendMessageToID(\"551198765432@c.us\""_qs));
    EXPECT_TRUE(scripts()[1].contains(u"cliente"_qs)); // the catalogue escapes the text itself
    // With PEtapa the chat is read and deleted afterwards.
    EXPECT_EQ(scripts()[2], scripts()[0]);
    EXPECT_TRUE(scripts()[3].contains(u"551198765432@c.us"_qs));
}

// With delays of 900 and 100 ms, the second Send runs at 100 ms and the first at 900 ms, so queue
// order does not decide send order.
TEST_F(EngineCommandsTest, CommandsInFlightReachThePageInTheOrderTheirDelaysEnd) {
    nextDelay = 900;
    engine->Send(kNumber, u"primeira"_qs);
    nextDelay = 100;
    engine->Send(kNumber, u"segunda"_qs);
    EXPECT_EQ(engine->commandsInFlight(), 2);
    clock.advance(1000);
    const QStringList sent = scripts().filter(u"sendMessageToID"_qs);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].contains(u"segunda"_qs));
    EXPECT_TRUE(sent[1].contains(u"primeira"_qs));
}

TEST_F(EngineCommandsTest, NoDelayWhenAutoDelayIsZeroOrTheCommandHasNone) {
    engine->Config().setAutoDelay(0);
    lastBound = -1;
    engine->Send(kNumber, u"oi"_qs);
    engine->CheckIsValidNumber(kNumber);
    engine->Logtout();
    EXPECT_EQ(lastBound, -1); // no random number asked for
    EXPECT_TRUE(scripts().isEmpty());
    // Even without a delay the work is not done inside the call: it runs only once the clock moves
    // by 1 ms.
    clock.advance(1);
    EXPECT_EQ(engine->commandsInFlight(), 0);
    EXPECT_EQ(scripts().size(), 4); // sendSeen, send, valid-number check, logout
}

TEST_F(EngineCommandsTest, FileBytesAreReadAtCallTime) {
    QByteArray original;
    // Bytes 0, 7, 14 and so on, wrapping past 255, so the file holds a range of byte values that
    // text handling would damage.
    for (int i = 0; i < 3000; ++i)
        original.append(char(i * 7));
    const QString path = writeFile(u"Nota Fiscal.PDF"_qs, original);
    nextDelay = 500;
    // The padded path is accepted, so spaces around it are trimmed. The upper-case ".PDF" still
    // gives the lower-case pdf prefix.
    engine->SendFile(kNumber, u"  "_qs + path + u" "_qs, u"segue"_qs);
    EXPECT_TRUE(errors.isEmpty());

    // Overwriting the file before the delay ends shows that the bytes sent are those read at call
    // time.
    writeFile(u"Nota Fiscal.PDF"_qs, QByteArrayLiteral("mudou depois"));
    clock.advance(500);
    const QStringList sent = scripts().filter(u"data:application/pdf;base64,"_qs);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(
        sent[0].contains(u"data:application/pdf;base64,"_qs + QString::fromLatin1(original.toBase64())));
    EXPECT_FALSE(sent[0].contains(QString::fromLatin1(QByteArrayLiteral("mudou depois").toBase64())));
}

TEST_F(EngineCommandsTest, ImageButtonsSendTheEncodedPicture) {
    const QString path = writeFile(u"FOTO.JPG"_qs, QByteArrayLiteral("\xFF\xD8\xFF\xE0 jpeg"));
    // With nextDelay at 0, this runs after 1 ms, and the "JPG" extension gives the image/jpg
    // prefix.
    engine->SendImgButtons(kNumber, path, u"[{\"id\":\"1\",\"text\":\"Sim\"}]"_qs);
    clock.advance(1);
    ASSERT_EQ(scripts().size(), 1);
    EXPECT_TRUE(
        scripts()[0].contains(u"data:image/jpg;base64,"_qs +
                              QString::fromLatin1(QByteArrayLiteral("\xFF\xD8\xFF\xE0 jpeg").toBase64())));
}

// The prefix is built from the lower-cased text after the last dot of the file name. A dot in a
// folder name is ignored, so "pasta.x/sem-extensao" has no extension. The family comes from where
// the extension occurs: "pe" lies inside "jpeg" and "p3" inside "mp3".
TEST(EngineMimePrefix, ByExtension) {
    const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"/tmp/nota.pdf", u"data:application/pdf;base64,"},
        {u"/tmp/FOTO.JPG", u"data:image/jpg;base64,"},
        {u"foto.jpeg", u"data:image/jpeg;base64,"},
        {u"a.Png", u"data:image/png;base64,"},
        {u"musica.mp3", u"data:audio/mp3;base64,"},
        {u"/tmp/sem-extensao", u"data:application/;base64,"},
        {u"/tmp/pasta.x/sem-extensao", u"data:application/;base64,"},
        {u"notas.xml", u"data:application/xml;base64,"},
        {u"arquivo.tar.gz", u"data:application/gz;base64,"},
        // The test is "occurs inside the name": parts of a name count.
        {u"a.pe", u"data:image/pe;base64,"},
        {u"a.p3", u"data:audio/p3;base64,"},
    };
    for (const auto& [file, prefix] : table)
        EXPECT_EQ(TWhatsEngine::MimeDataUriPrefix(QString::fromUtf16(file)), QString::fromUtf16(prefix))
            << QString::fromUtf16(file).toStdString();
    // At most 50 characters of extension.
    EXPECT_EQ(TWhatsEngine::MimeDataUriPrefix(u"a."_qs + QString(60, u'x')),
              u"data:application/"_qs + QString(50, u'x') + u";base64,"_qs);
}

TEST_F(EngineCommandsTest, WorkIsDroppedWhenTheConsoleIsGoneOrNotConnected) {
    nextDelay = 300;
    engine->Send(kNumber, u"oi"_qs);
    // The console disconnects while the command is still waiting for its delay.
    console->host.connected = false; // the console's commands now refuse
    console->host.executeThrows = true;
    clock.advance(300);
    EXPECT_TRUE(scripts().isEmpty());
    EXPECT_TRUE(errors.isEmpty()); // a late command is lost without a report
    EXPECT_EQ(engine->commandsInFlight(), 0);
}

TEST_F(EngineCommandsTest, ArgumentsThePageCannotTakeAreReported) {
    // A latitude that is not a number is refused once the command runs, after the delay, and no
    // sendLocation script is produced.
    engine->SendLocation(kNumber, u"norte"_qs, u"-46.6"_qs, u"aqui"_qs);
    clock.advance(1000);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(scripts().filter(u"sendLocation"_qs, Qt::CaseInsensitive).isEmpty());
}

TEST_F(EngineCommandsTest, DirectCommandsRunAtOnceAndReportANotConnectedConsole) {
    // Direct commands bypass the delay queue: their scripts exist at once and nothing counts as in
    // flight.
    engine->GetBatteryStatus();
    engine->CheckIsConnected();
    EXPECT_EQ(scripts().size(), 2);
    EXPECT_EQ(engine->commandsInFlight(), 0);

    console->host.connected = false;
    console->host.executeThrows = true;
    // A not-connected console turns into a reported error rather than an exception to the caller.
    EXPECT_NO_THROW(engine->GetMe());
    EXPECT_EQ(errors, QStringList{u"Você não está conectado ao Servidor de serviço | "_qs});
}

TEST_F(EngineCommandsTest, ReadMessagesFollowsAutoDelete) {
    engine->ReadMessages(kId);
    engine->Config().setAutoDelete(true);
    engine->ReadMessages(kId);
    // The first call gives one read script. With AutoDelete on, the second gives the same read
    // script followed by a delete, three in all.
    ASSERT_EQ(scripts().size(), 3); // the second reads and then deletes
    EXPECT_EQ(scripts()[0], scripts()[1]);
}

TEST_F(EngineCommandsTest, GroupCommandsValidateOnlyTheParticipant) {
    // An empty group id passes, and only the participant number is adjusted into kId.
    engine->GroupAddParticipant(QString(), kNumber);
    engine->listGroupContacts(u"123-456@g.us"_qs);
    clock.advance(1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(scripts().size(), 3); // add, then the member list and the admin list
    EXPECT_TRUE(scripts()[0].contains(kId));
}

TEST_F(EngineCommandsTest, AnswersComeAsEventsLater) {
    // Both calls return an empty string at once. Their answers come later as events, and their
    // scripts appear only after the delay.
    EXPECT_EQ(engine->CheckDelivered(), QString());
    EXPECT_EQ(engine->GetUnReadMessages(), QString());
    EXPECT_TRUE(scripts().isEmpty());
    clock.advance(1000);
    EXPECT_EQ(scripts().size(), 2);
}

TEST_F(EngineCommandsTest, GetChatReadsTheKeptListAndOutlivesIt) {
    auto list = std::make_shared<TChatList>();
    list->FResult.resize(2);
    list->FResult[1].FId = u"5511@c.us"_qs;
    console->chatList = list;
    list.reset();
    // The chat is a shared pointer into the list, so it stays valid after the console replaces the
    // list. An index past the end gives null, as does a contact lookup with no contact list kept.
    const std::shared_ptr<const TChatClass> chat = engine->GetChat(1);
    console->chatList.reset(); // a newer list replaces it
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->FId, u"5511@c.us"_qs);
    EXPECT_EQ(engine->GetChat(5), nullptr);
    EXPECT_EQ(engine->GetContact(0), nullptr);
}
