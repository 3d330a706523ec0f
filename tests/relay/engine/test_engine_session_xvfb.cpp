// A whole session through the engine, on a real browser, against the WhatsApp Web stand-in: the
// engine is built as the program builds it, over the real console window.
#include "QuietEngineApplication.h"
#include "WhatsAppStandIn.h"

#include "relay/engine/TWhatsEngine.h"

#include "common/platform/Clock.h"
#include "relay/browser/TFrmConsoleAdapter.h"
#include "relay/engine/EngineApplication.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempInstall.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using StandIn = WhatsAppStandIn;

QString digitsOf(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class EngineOnStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0) << "stand-in server did not start";
        // The script comes from the stand-in, downloaded by the engine as in the program.
        install.writeFile(u"enderecos.ini"_qs, server.addresses());
        runtime = std::make_unique<TCEFConfig>(clock, install.path(u"Parlomat.exe"_qs));
        ASSERT_TRUE(runtime->StartMainProcess());
        engine = std::make_unique<TWhatsEngine>(*runtime, clock, prompt, application,
                                                makeFrmConsoleFactory(clock, *runtime, prompt));
        ASSERT_TRUE(engine->InjectJS().Ready()) << "the stand-in's script was not taken";
        engine->setFormQrCodeType(TFormQrCodeType::Ft_None);
        engine->Config().setAutoDelay(100);
        engine->AjustNumber().setLengthPhone(8);
        engine->AjustNumber().setDDIDefault(55);

        engine->OnGetQrCode = [this](QObject*, const TResultQRCodeClass& code) {
            if (!code.FAQrCodeImageStream.isEmpty())
                qrCodes.append(code.FAQrCodeImageStream);
        };
        engine->OnConnected = [this](QObject*) { events << u"connected"_qs; };
        engine->OnAfterInjectJS = [this](QObject*) { events << u"injected"_qs; };
        engine->OnAfterInitialize = [this](QObject*) { events << u"initialized"_qs; };
        engine->OnGetMyNumber = [this](QObject*) { events << u"myNumber"_qs; };
        engine->OnDisconnected = [this](QObject*) { events << u"disconnected"_qs; };
        engine->OnDisconnectedBrute = [this](QObject*) { events << u"disconnectedBrute"_qs; };
        engine->OnErroAndWarning = [this](QObject*, const QString& error, const QString& info) {
            errors << error + u" | "_qs + info;
        };
    }
    void TearDown() override {
        if (engine && engine->FrmConsole() && engine->Status() != TStatusType::Inject_Destroy) {
            try {
                engine->Disconnect();
            } catch (const std::exception&) {
                // Still ending from an earlier disconnect: the engine's destructor takes the console.
            }
        }
        engine.reset();
        runtime.reset();
    }

    bool happened(const QString& event) const { return events.contains(event); }

    // Start, QR code, scan, injection and initialisation, as the first minutes of the program.
    void logIn() {
        engine->FormQrCodeStart(false);
        ASSERT_NE(engine->FrmConsole(), nullptr);
        ASSERT_TRUE(waitUntil([this] { return !qrCodes.isEmpty(); }, 20000)) << "no QR code delivered";
        const QImage code = QImage::fromData(qrCodes.first(), "PNG");
        EXPECT_EQ(code.size(), QSize(264, 264));
        EXPECT_FALSE(happened(u"connected"_qs)) << "connected before the scan";

        server.request(u"control/login"_qs, true);
        ASSERT_TRUE(waitUntil([this] { return happened(u"connected"_qs); }, 20000));
        ASSERT_TRUE(waitUntil([this] { return happened(u"initialized"_qs); }, 20000));
        EXPECT_EQ(events.count(u"connected"_qs), 1);
        EXPECT_EQ(events.count(u"injected"_qs), 1);
        EXPECT_LT(events.indexOf(u"connected"_qs), events.indexOf(u"injected"_qs));
        EXPECT_LT(events.indexOf(u"injected"_qs), events.indexOf(u"initialized"_qs));
        EXPECT_EQ(engine->Status(), TStatusType::Inject_Initialized);
        EXPECT_TRUE(engine->Authenticated());
        ASSERT_TRUE(waitUntil([this] { return happened(u"myNumber"_qs); }, 10000));
        EXPECT_EQ(digitsOf(engine->MyNumber()), u"5511987654321"_qs) << engine->MyNumber().toStdString();
        EXPECT_TRUE(server.request(u"control/state?until=script&timeout=5000"_qs, false)
                        .value(u"scriptActive")
                        .toBool());
    }

    // The recorded sends once at least `count` have arrived.
    QJsonArray sentOnceThere(int count) {
        const QJsonObject sent =
            server.request(QStringLiteral("control/sent?min=%1&timeout=15000").arg(count), false);
        EXPECT_GE(sent.value(u"count").toInt(), count);
        return sent.value(u"messages").toArray();
    }

    StandIn server;
    TempInstall install;
    SystemClock clock;
    ScriptedPrompt prompt;
    QuietEngineApplication application;
    std::unique_ptr<TCEFConfig> runtime;
    std::unique_ptr<TWhatsEngine> engine;
    QList<QByteArray> qrCodes;
    QStringList events;
    QStringList errors;
};

TEST_F(EngineOnStandIn, SessionSendsTextAndFilesAndSendsNothingItRefuses) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    const QString to = u"5521998765432@c.us"_qs;

    // The page's conventions for free text: CR LF is a line break, a lone LF becomes "<br>", a lone
    // CR is dropped; quotes and backslashes reach the page as typed ("C:\novo" must not turn into a
    // line break).
    engine->Send(u"21998765432"_qs, u"Olá, \"Ana\"! Ação \\ até já\r\nC:\\novo\r\nfim\nok\rsim"_qs);
    const QJsonArray afterText = sentOnceThere(1);
    ASSERT_EQ(afterText.size(), 1);
    const QJsonObject text = afterText.first().toObject();
    EXPECT_EQ(text.value(u"kind").toString(), u"text"_qs);
    EXPECT_EQ(text.value(u"to").toString(), to);
    EXPECT_EQ(text.value(u"text").toString(), u"Olá, \"Ana\"! Ação \\ até já\nC:\\novo\nfim<br>oksim"_qs);

    struct FileCase {
        QString name;
        QByteArray bytes;
        QString mime;
    };
    // The kind follows the extension in lower case; a file without one is plain "application/". The
    // recording is large enough to reach the page in pieces.
    QByteArray recording = QByteArray::fromHex("4944330300000000000fffe3186400000000");
    for (quint32 x = 1; recording.size() < 2 * 1024 * 1024;) {
        x = x * 1664525u + 1013904223u;
        recording.append(char(x >> 24));
    }
    const QList<FileCase> files = {
        {u"proposta.pdf"_qs, QByteArray("%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n"),
         u"application/pdf"_qs},
        {u"X.JPG"_qs, QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"), u"image/jpg"_qs},
        {u"aviso.mp3"_qs, recording, u"audio/mp3"_qs},
        {u"LEIAME"_qs, QByteArray("linha 1\r\nlinha 2\x00\xff", 18), u"application/"_qs},
    };
    for (const FileCase& file : files) {
        install.writeFile(file.name, file.bytes);
        engine->SendFile(u"21998765432"_qs, install.path(file.name), u"legenda"_qs);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The random delays may reorder the sends: each is found by its name.
    const QJsonArray afterFiles = sentOnceThere(1 + int(files.size()));
    ASSERT_EQ(afterFiles.size(), 1 + files.size());
    for (const FileCase& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        QJsonObject found;
        for (const QJsonValue value : afterFiles)
            if (value.toObject().value(u"fileName").toString() == file.name)
                found = value.toObject();
        ASSERT_FALSE(found.isEmpty()) << "not received";
        EXPECT_EQ(found.value(u"kind").toString(), u"file"_qs);
        EXPECT_EQ(found.value(u"to").toString(), to);
        EXPECT_EQ(found.value(u"mime").toString(), file.mime);
        EXPECT_EQ(found.value(u"size").toInt(), file.bytes.size());
        EXPECT_EQ(found.value(u"sha256").toString().toLatin1(), sha256Hex(file.bytes));
        EXPECT_EQ(found.value(u"caption").toString(), u"legenda"_qs);
    }

    // Refusals are told at once and leave nothing to run.
    const int before = int(afterFiles.size());
    errors.clear();
    engine->Send(QString(), u"sem número"_qs);
    engine->Send(u"21998765432"_qs, u" \r\n\t "_qs);
    engine->SendFile(u"21998765432"_qs, install.path(u"nao-existe.pdf"_qs), u"x"_qs);
    engine->SendFile(QString(), install.path(u"LEIAME"_qs));
    EXPECT_EQ(errors.size(), 4) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.value(2).contains(u"nao-existe.pdf")) << errors.value(2).toStdString();
    EXPECT_EQ(engine->commandsInFlight(), 0);
    // A send after them is the only new one.
    engine->Send(u"21998765432"_qs, u"marca"_qs);
    const QJsonArray afterRefusals = sentOnceThere(before + 1);
    ASSERT_EQ(afterRefusals.size(), before + 1);
    EXPECT_EQ(afterRefusals.last().toObject().value(u"text").toString(), u"marca"_qs);

    // The orderly end, asked for twice: the second call finds nothing left to end.
    engine->Disconnect();
    EXPECT_EQ(engine->Status(), TStatusType::Inject_Destroy);
    EXPECT_NO_THROW(engine->Disconnect());
    EXPECT_EQ(engine->Status(), TStatusType::Inject_Destroy);
    EXPECT_FALSE(engine->Authenticated());
    EXPECT_FALSE(happened(u"disconnectedBrute"_qs));
    ASSERT_TRUE(waitUntil([this] { return engine->FrmConsole() == nullptr; }, 10000));
    engine->Send(u"21998765432"_qs, u"depois"_qs);
    EXPECT_EQ(engine->commandsInFlight(), 0);
    EXPECT_EQ(server.sentCount(), before + 1);
}

// Disabled: the engine ends the session from inside the browser's own console-message call (the
// logout report), so the browser is destroyed under its caller and the process crashes. Enable once
// the engine defers that Disconnect to the next turn of the event loop.
TEST_F(EngineOnStandIn, LogoutOnThePhoneEndsTheSessionAndDisconnectTwiceIsHarmless) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    server.request(u"control/logout"_qs, true);
    ASSERT_TRUE(waitUntil([this] { return happened(u"disconnectedBrute"_qs); }, 20000));
    EXPECT_EQ(events.count(u"disconnectedBrute"_qs), 1);
    ASSERT_TRUE(waitUntil([this] { return engine->Status() == TStatusType::Inject_Destroy; }, 20000))
        << int(engine->Status());
    EXPECT_FALSE(engine->Authenticated());

    engine->Disconnect();
    engine->Disconnect();
    EXPECT_EQ(engine->Status(), TStatusType::Inject_Destroy);
    // The ended console is forgotten a little later; commands then do nothing.
    ASSERT_TRUE(waitUntil([this] { return engine->FrmConsole() == nullptr; }, 10000));
    const int sent = server.sentCount();
    engine->Send(u"21998765432"_qs, u"depois"_qs);
    EXPECT_EQ(engine->commandsInFlight(), 0);
    EXPECT_EQ(server.sentCount(), sent);
}

} // namespace
