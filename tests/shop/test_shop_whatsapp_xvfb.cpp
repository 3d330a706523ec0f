// The shop's WhatsApp path with the real programs: the ERP stand-in Kestrun.exe, the notifier
// Notificacao.exe and the relay that the notifier starts, in one throw-away installation pointed at
// the WhatsApp Web stand-in. The birthday window runs in this process over the same folder, as it
// would inside the notifier. One installation and one QR scan serve every scenario; each scenario
// waits for its own outcome, so a failure in one leaves the later ones meaningful.

#include "ListContextIn.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/RelayStateFile.h"
#include "common/platform/SystemNames.h"
#include "common/process/ProcessTable.h"
#include "common/text/HandOffFiles.h"
#include "common/text/RelayCopyName.h"
#include "common/text/TextRoutines.h"
#include "notifier/lists/TfrmNiverCliente.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The account that the stand-in logs in, and the id the relay's connected notice goes to.
const QString kOwnNumber = u"5511987654321"_qs;

QString whatsAppId(const QString& phone) {
    return u"55"_qs + FormataTelefone(phone) + u"@c.us"_qs;
}

// waitUntil for conditions that cost a request or a walk of the process table: looked at four
// times a second.
bool eventually(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 lookedAt = -1;
    bool held = false;
    return waitUntil(
        [&] {
            if (lookedAt < 0 || clock.elapsed() - lookedAt >= 250) {
                lookedAt = clock.elapsed();
                held = done();
            }
            return held;
        },
        ms);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The installation's folders: <root>/QORVA/Sistemas/ for the ERP and Notificacao/ below it, as
// TempInstall lays them out, but rooted where the first folder below the file system's root differs
// from the temporary folder's. The relay copy is named after that first folder, and the relay tests
// that may run beside this one install in the temporary folder: under a shared copy name this
// notifier would take their relay for its own, or end it.
class ShopFolders {
public:
    ShopFolders()
        : m_root(baseFolder() + u"/qorva-shop-XXXXXX"_qs) {
        const QString root = QFileInfo(m_root.path()).canonicalFilePath();
        m_erp = root + u"/QORVA/Sistemas/"_qs;
        m_folder = m_erp + u"Notificacao/"_qs;
        QDir().mkpath(m_folder);
    }

    bool isValid() const { return m_root.isValid() && QFileInfo(m_folder).isDir(); }
    QString erpFolder() const { return m_erp; }
    QString folder() const { return m_folder; }
    QString path(const QString& relative) const { return m_folder + relative; }

    bool writeFile(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        return HandOff::writeFileAtomically(path(relative), bytes);
    }

private:
    static QString baseFolder() {
        const QString shared = relayCopyName(QDir(QDir::tempPath()).canonicalPath() + u'/');
        for (const QString& candidate : {u"/var/tmp"_qs, u"/dev/shm"_qs, QDir::homePath()}) {
            const QFileInfo info(candidate);
            if (info.isDir() && info.isWritable() && relayCopyName(info.canonicalFilePath() + u'/') != shared)
                return info.canonicalFilePath();
        }
        return QDir::tempPath();
    }

    QTemporaryDir m_root;
    QString m_erp;
    QString m_folder;
};

// Everything the scenarios share: the stand-in, the installation and the two programs this test
// starts. The relay is the notifier's to start; this test only ends it at the close.
struct Shop {
    WhatsAppStandIn phone;
    ShopFolders install;
    QProcess erp;
    QProcess notifier;
    QString relayCopy; // full path of the relay copy the notifier makes and starts
    QString computer = SystemNames::computerName();
    QString user = SystemNames::userName();

    QString logPath() const { return install.erpFolder() + u"notificacao.log"_qs; }
    QString log() const { return QString::fromUtf8(readAll(logPath())); }

    // Pop-up lines the notifier logged with `picture` ("verde", "vermelho") and `text`.
    int popups(const QString& picture, const QString& text) const {
        int count = 0;
        const QStringList lines = log().split(u'\n');
        for (const QString& line : lines) {
            if (line.contains(u"pop-up \""_qs + picture + u'"') && line.contains(text))
                ++count;
        }
        return count;
    }

    // The id of the relay copy running from this installation, or 0.
    qint64 relayPid() const {
        const qint64 pid = findRunningProcess(QFileInfo(relayCopy).fileName());
        return pid != 0 && ProcessFileName(pid) == relayCopy ? pid : 0;
    }
    bool runs(qint64 relay) const { return relay != 0 && ProcessFileName(relay) == relayCopy; }

    // What the stand-in was asked to send to `to`, once at least `min` sends have come or `ms` passed.
    QJsonArray sentTo(const QString& to, int min, int ms) {
        const QJsonObject answer =
            phone.request(u"control/sent?to="_qs + to + u"&min="_qs + QString::number(min) + u"&timeout="_qs +
                              QString::number(ms),
                          false, ms + 15000);
        return answer.value(u"messages").toArray();
    }

    // The relay's connected notice has come since `sinceMs` (ms since the epoch): its intake is open.
    bool connectedSince(qint64 sinceMs, int ms) {
        return eventually(
            [&] {
                const QJsonArray notices = sentTo(whatsAppId(kOwnNumber), 0, 0);
                return std::any_of(notices.begin(), notices.end(), [&](const QJsonValue& notice) {
                    return notice[u"at"].toInteger() >= sinceMs;
                });
            },
            ms);
    }
};

class ShopWhatsApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shop = std::make_unique<Shop>();
        ASSERT_NE(shop->phone.port(), 0) << "the WhatsApp Web stand-in did not start";
        ASSERT_TRUE(shop->install.isValid());
        const ShopFolders& install = shop->install;
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRUN_EXE), install.erpFolder() + u"Kestrun.exe"_qs));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NOTIFICACAO_EXE), install.path(u"Notificacao.exe"_qs)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARLOMAT_EXE), install.path(u"Parlomat.exe"_qs)));
        shop->relayCopy = install.path(relayCopyName(install.folder()));

        const QDate today = QDate::currentDate();
        const QString day = today.toString(u"dd/MM/yyyy"_qs);
        const QString born = today.toString(u"dd/MM/"_qs);
        const bool written =
            install.writeFile(u"libcef.dll"_qs, {}) &&
            install.writeFile(u"enderecos.ini"_qs, shop->phone.addresses()) &&
            // The second birthday model carries the customer's name.
            install.writeFile(u"confNotificacao.ini"_qs,
                              "[CONFIGURACAO]\r\nATIVASOM=N\r\n[WHATSAPP]\r\nModeloCarta=ANIVER 2\r\n") &&
            // The ERP's birthday export: a Windows-1252 file, today's customers after the header and
            // a closing empty line. Luís's mobile was typed with the country code but no area code.
            install.writeFile(u"Aniversariantes.txt"_qs,
                              ansiLines({day + u"|LOJA DE MATERIAIS SÃO JOÃO"_qs,
                                         u"Maria Aparecida Gonçalves|"_qs + born +
                                             u"1985|(21) 99876-5432|||cida@example.com.br"_qs,
                                         u"Luís Fernando Simões|"_qs + born +
                                             u"1990|+55 98765-4321|||luis@example.com.br"_qs,
                                         QString()})) &&
            // Left by a release of the WhatsApp login: the first login of the relay ends it.
            install.writeFile(u"reiniciawhats.tmp"_qs, "novoqrcode\r\n");
        ASSERT_TRUE(written);

        shop->erp.setProgram(install.erpFolder() + u"Kestrun.exe"_qs);
        shop->erp.setWorkingDirectory(install.erpFolder());
        shop->erp.start();
        ASSERT_TRUE(shop->erp.waitForStarted(10000));

        // The relay that the notifier starts writes to the same log, through the channels it inherits.
        shop->notifier.setProgram(install.path(u"Notificacao.exe"_qs));
        shop->notifier.setWorkingDirectory(install.folder());
        shop->notifier.setProcessChannelMode(QProcess::MergedChannels);
        shop->notifier.setStandardOutputFile(shop->logPath());
        shop->notifier.start();
        ASSERT_TRUE(shop->notifier.waitForStarted(10000));
        // The notifier writes its letter models at start-up; the birthday window needs them.
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(install.path(u"Cartas/WhatsAPP/ANIVER 2.txt"_qs)); }, 60000))
            << "the notifier did not start:\n"
            << qPrintable(shop->log());
    }

    static void TearDownTestSuite() {
        if (!shop)
            return;
        // The notifier first, so that it starts no relay again; then the relay, in order, so that
        // its browser lets go of the installation's files.
        if (shop->notifier.state() != QProcess::NotRunning) {
            shop->notifier.terminate();
            if (!shop->notifier.waitForFinished(15000))
                shop->notifier.kill();
            shop->notifier.waitForFinished(5000);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const qint64 relay = shop->relayPid();
            if (relay == 0)
                break;
            ::kill(pid_t(relay), SIGTERM);
            if (!eventually([relay] { return !shop->runs(relay); }, 60000)) {
                ADD_FAILURE() << "the relay did not end on SIGTERM";
                ::kill(pid_t(relay), SIGKILL);
                eventually([relay] { return !shop->runs(relay); }, 10000);
            }
        }
        if (shop->erp.state() != QProcess::NotRunning) {
            shop->erp.terminate();
            shop->erp.waitForFinished(10000);
        }
        shop.reset();
    }

    void SetUp() override { ASSERT_TRUE(shop) << "the installation could not be set up"; }

    void TearDown() override {
        if (HasFailure())
            std::cout << "--- the notifier's and the relay's output so far:\n"
                      << shop->log().right(12000).toStdString() << "\n---" << std::endl;
    }

    // Waits until the relay has logged in and opened its intake.
    static ::testing::AssertionResult relayConnected() {
        if (shop->connectedSince(0, 150000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the relay never sent its connected notice";
    }

    static bool eventuallyExists(const QString& relative, int ms = 60000) {
        return waitUntil([&] { return QFile::exists(shop->install.path(relative)); }, ms);
    }

    // An ERP document file as the ERP writes it: UTF-8 without a byte-order mark, CR LF.
    static void handOffDocument(const QString& name, const HandOff::DocumentMessage& message) {
        ASSERT_TRUE(
            shop->install.writeFile(u"EnvioWhats/"_qs + name,
                                    HandOff::documentFileLines(message).join(u"\r\n"_qs).toUtf8() + "\r\n"));
    }

    // The name the relay files a document of this workstation under.
    static QString resultName(const QString& stem) {
        return stem + u'.' + shop->computer + u'_' + shop->user;
    }

    static bool addressable() { return !shop->computer.contains(u'_') && !shop->user.contains(u'_'); }

    static inline std::unique_ptr<Shop> shop;
};

TEST_F(ShopWhatsApp, RestartMarkerEndsTheRelayOnceItsLoginCompletes) {
    // About 15 s after its start the notifier starts the relay under the installation's copy name.
    qint64 first = 0;
    ASSERT_TRUE(eventually([&] { return (first = shop->relayPid()) != 0; }, 90000))
        << "the notifier did not start " << qPrintable(shop->relayCopy);
    ASSERT_TRUE(
        shop->phone.request(u"control/state?until=qr&timeout=60000"_qs, false, 75000)[u"waited"].toBool());
    EXPECT_TRUE(QFile::exists(shop->install.path(u"reiniciawhats.tmp"_qs)));
    shop->phone.request(u"control/login"_qs, true);

    ASSERT_TRUE(eventually(
        [&] { return !QFile::exists(shop->install.path(u"reiniciawhats.tmp"_qs)) && !shop->runs(first); },
        90000))
        << "the relay did not delete the marker and end after its login";
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();

    // The notifier's watcher starts it again; that run keeps the login and connects normally.
    qint64 second = 0;
    ASSERT_TRUE(eventually([&] { return (second = shop->relayPid()) != 0; }, 30000));
    EXPECT_NE(second, first);
    ASSERT_TRUE(shop->connectedSince(ended, 150000)) << "the relay's second run did not connect";
    const QJsonArray notices = shop->sentTo(whatsAppId(kOwnNumber), 1, 0);
    ASSERT_EQ(notices.size(), 1) << "the run that found the marker sent its connected notice";
    EXPECT_TRUE(notices[0][u"text"].toString().startsWith(u"Conectado ao servidor do WhatsAPP: "_qs));
    const QJsonObject state = shop->phone.request(u"control/state"_qs, false);
    EXPECT_EQ(state[u"counters"][u"logins"].toInt(), 1) << "the second run needed another QR scan";
    EXPECT_TRUE(shop->runs(second));
}

TEST_F(ShopWhatsApp, BirthdayLettersReachThePhoneOrLandInNaoEnviados) {
    ASSERT_TRUE(relayConnected());
    const ShopFolders& install = shop->install;
    ManualClock clock(QDateTime::currentDateTime());
    ScriptedPrompt prompt;
    QStringList mCarta;
    TfrmNiverCliente window(listContextIn(install, mCarta, clock, prompt));
    window.openList();
    ASSERT_EQ(window.list().model().rowCount(), 2);
    window.list().click(0);
    window.list().click(1);
    ASSERT_EQ(window.list().selecionados().size(), 2);
    window.btnWhatsApp()->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, u"Mensagens enviadas!");

    // (21) 99876-5432 is written as 2198765432 and reaches 55 21 98765432.
    const QJsonArray toMaria = shop->sentTo(u"552198765432@c.us"_qs, 1, 60000);
    ASSERT_EQ(toMaria.size(), 1);
    EXPECT_EQ(toMaria[0][u"kind"].toString(), u"text");
    EXPECT_EQ(toMaria[0][u"text"].toString(),
              u"PARABÉNS Maria Aparecida Gonçalves! Que todos os seus sonhos sejam realizados e todos os "
              u"seus desejos "
              u"alcançados.Feliz Aniversario!\n"_qs);
    EXPECT_TRUE(eventuallyExists(u"EnvioWhats/Enviados/ANIVER2198765432.ini"_qs));

    // Without its area code the number is two digits short: the relay files the letter as not sent.
    EXPECT_TRUE(eventuallyExists(u"EnvioWhats/NaoEnviados/ANIVER87654321.ini"_qs));
    EXPECT_EQ(QDir(install.path(u"EnvioWhats"_qs)).entryList(QDir::Files), QStringList{u"estado.ini"_qs});
}

TEST_F(ShopWhatsApp, ErpDocumentArrivesAsTextThenXmlThenPdfAndIsAnnouncedGreen) {
    ASSERT_TRUE(relayConnected());
    const ShopFolders& install = shop->install;
    // The ERP keeps its documents outside the notifier's folder.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<nfeProc><emit><xNome>Construção "
                           "São João Ltda</xNome></emit><nNF>4512</nNF></nfeProc>\r\n";
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    for (int i = 0; i < 64 * 256; ++i)
        pdf += char(i % 256);
    pdf += "\n%%EOF\n";
    const QString xmlPath = install.erpFolder() + u"NFe/nota 4512.xml"_qs;
    const QString pdfPath = install.erpFolder() + u"NFe/nota 4512.pdf"_qs;
    ASSERT_TRUE(QDir().mkpath(install.erpFolder() + u"NFe"_qs));
    ASSERT_TRUE(HandOff::writeFileAtomically(xmlPath, xml));
    ASSERT_TRUE(HandOff::writeFileAtomically(pdfPath, pdf));

    const QString stem = u"ArquivoEnvio_"_qs + shop->computer + u'_' + shop->user + u"_1"_qs;
    handOffDocument(stem + u".ini"_qs,
                    {u"(31) 99123-4567"_qs, u"Olá, José!;Segue a NF-e nº 4512 da Construção São João."_qs,
                     xmlPath, pdfPath});

    const QJsonArray sent = shop->sentTo(whatsAppId(u"31991234567"_qs), 3, 90000);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0][u"kind"].toString(), u"text");
    // Each ";" is a line break; the blank that the relay appends goes, as the engine trims every text.
    EXPECT_EQ(sent[0][u"text"].toString(), u"Olá, José!\nSegue a NF-e nº 4512 da Construção São João."_qs);
    EXPECT_EQ(sent[1][u"kind"].toString(), u"file");
    EXPECT_EQ(sent[1][u"fileName"].toString(), u"nota 4512.xml");
    EXPECT_TRUE(readAll(sent[1][u"path"].toString()) == xml) << "the XML did not arrive byte for byte";
    EXPECT_EQ(sent[2][u"kind"].toString(), u"file");
    EXPECT_EQ(sent[2][u"fileName"].toString(), u"nota 4512.pdf");
    EXPECT_TRUE(readAll(sent[2][u"path"].toString()) == pdf) << "the PDF did not arrive byte for byte";
    // One attachment per 8-second send tick; the engine adds up to a second of its own before each.
    for (int i = 1; i < 3; ++i) {
        const qint64 gap = sent[i][u"at"].toInteger() - sent[i - 1][u"at"].toInteger();
        EXPECT_GE(gap, 6500) << "send " << i;
        EXPECT_LE(gap, 20000) << "send " << i;
    }

    // The watcher of this computer and user announces the result and marks it.
    const QString result = u"EnvioWhats/Enviados/"_qs + resultName(stem);
    if (!addressable())
        GTEST_SKIP() << "a computer or user name with \"_\" cuts the result's address short";
    ASSERT_TRUE(eventuallyExists(result + u"NTF"_qs)) << "the result was not marked as announced";
    EXPECT_FALSE(QFile::exists(install.path(result)));
    EXPECT_FALSE(QFile::exists(install.path(u"EnvioWhats/"_qs + stem + u".ini"_qs)));
    EXPECT_EQ(shop->popups(u"verde"_qs, u"Documento enviado pelo WhatsAPP"_qs), 1);
}

TEST_F(ShopWhatsApp, DocumentWithoutItsPdfIsFiledAsNotSentAndAnnouncedRed) {
    ASSERT_TRUE(relayConnected());
    if (!addressable())
        GTEST_SKIP() << "a computer or user name with \"_\" cuts the result's address short";
    const int greenBefore = shop->popups(u"verde"_qs, u"Documento enviado pelo WhatsAPP"_qs);

    // A document of another workstation is filed as sent but never announced here.
    const QString other = u"ArquivoEnvio_OUTROPC_joao_7"_qs;
    handOffDocument(other + u".ini"_qs, {u"(41) 3333-4444"_qs, u"Boleto em anexo no e-mail."_qs, {}, {}});
    const QString otherResult = u"EnvioWhats/Enviados/"_qs + other + u".OUTROPC_joao"_qs;
    ASSERT_TRUE(eventuallyExists(otherResult));

    const QString stem = u"ArquivoEnvio_"_qs + shop->computer + u'_' + shop->user + u"_2"_qs;
    handOffDocument(stem + u".ini"_qs, {u"(41) 98888-7777"_qs,
                                        u"Segue o boleto."_qs,
                                        {},
                                        shop->install.erpFolder() + u"NFe/nao-existe.pdf"_qs});

    ASSERT_TRUE(eventuallyExists(u"EnvioWhats/NaoEnviados/"_qs + resultName(stem) + u"NTF"_qs))
        << "the failed result was not announced";
    EXPECT_FALSE(QFile::exists(shop->install.path(u"EnvioWhats/NaoEnviados/"_qs + resultName(stem))));
    EXPECT_EQ(shop->popups(u"vermelho"_qs, u"Falha no envio pelo WhatsAPP"_qs), 1);
    // The text still goes out, after the filing: the engine delivers it on its own time.
    const QJsonArray sent = shop->sentTo(whatsAppId(u"41988887777"_qs), 1, 30000);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][u"kind"].toString(), u"text");

    EXPECT_TRUE(QFile::exists(shop->install.path(otherResult)));
    EXPECT_EQ(shop->popups(u"verde"_qs, u"Documento enviado pelo WhatsAPP"_qs), greenBefore);
}

TEST_F(ShopWhatsApp, PhoneLogoutWhileLettersWaitWarnsTheNotifierOnceUntilAScanDrainsThem) {
    ASSERT_TRUE(relayConnected());
    const ShopFolders& install = shop->install;
    const QString statePath = install.path(RelayStateFile::fileName());
    const auto estado = [&] { return RelayStateFile::read(statePath).state.estado; };
    EXPECT_TRUE(eventually([&] { return estado() == RelayStateFile::Estado::Conectado; }, 30000));
    ASSERT_TRUE(install.writeFile(u"confNotificacao.ini"_qs, "[CONFIGURACAO]\r\nATIVASOM=N\r\n[WHATSAPP]\r\n"
                                                             "ModeloCarta=ANIVER 2\r\nAlertaMinutos=1\r\n"));
    const qint64 before = shop->relayPid();

    // The phone logs out: the relay says so and ends; the notifier starts it again, on the QR code.
    shop->phone.request(u"control/logout"_qs, true);
    ASSERT_TRUE(eventually([&] { return !shop->runs(before); }, 60000))
        << "the relay did not end on the logout";
    ASSERT_TRUE(eventually([&] { return estado() == RelayStateFile::Estado::AguardandoLogin; }, 90000))
        << "the relay started again did not wait for a scan";
    const qint64 loggedOut = QDateTime::currentMSecsSinceEpoch();

    // A letter written a minute ago waits: the next look of the notifier warns, once.
    const QString letter = u"EnvioWhats/ANIVER2133334444.ini"_qs;
    ASSERT_TRUE(install.writeFile(letter, "Feliz aniversario!\r\n"));
    {
        QFile file(install.path(letter));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-70), QFileDevice::FileModificationTime));
    }
    // A relay that has only just started waiting for the scan gets its minute first; the look after
    // that warns.
    const QString warning = u"1 mensagem aguardando desde"_qs;
    ASSERT_TRUE(eventually([&] { return shop->popups(u"vermelho"_qs, warning) == 1; }, 120000))
        << "no warning on the notifier";
    EXPECT_EQ(shop->popups(u"vermelho"_qs, u"aguardando QR code"_qs), 1);
    EXPECT_TRUE(QFile::exists(install.path(letter)));

    // Scanning again connects the relay, which sends the letter.
    shop->phone.request(u"control/login"_qs, true);
    ASSERT_TRUE(shop->connectedSince(loggedOut, 150000)) << "the relay did not connect after the scan";
    EXPECT_EQ(shop->sentTo(whatsAppId(u"2133334444"_qs), 1, 60000).size(), 1);
    EXPECT_TRUE(eventuallyExists(u"EnvioWhats/Enviados/ANIVER2133334444.ini"_qs));
    EXPECT_EQ(estado(), RelayStateFile::Estado::Conectado);
    // The looks until then belonged to the same incident.
    EXPECT_EQ(shop->popups(u"vermelho"_qs, warning), 1);
}

} // namespace
