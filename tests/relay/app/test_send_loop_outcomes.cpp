#include "FileModesObeyed.h"
#include "RelayFixture.h"
#include "common/platform/RelayStateFile.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"
#include "notifier/core/ResultFolder.h"
#include "notifier/core/WhatsAppAlert.h"
#include "relay/app/NotSentAttachments.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <functional>
#include <memory>

namespace {

const QString kNumber = u"1187654321"_qs;
const QString kDocument = u"ArquivoEnvio_CAIXA01_maria_004512.ini"_qs;

// A relay whose queue holds a document's XML and PDF, taken in under the name of workstation
// CAIXA01 and user maria.
class SendLoopOutcomes : public RelayFixture {
protected:
    // A new relay over a new database and empty result folders, for the next case of a table.
    void fresh() {
        window.reset();
        QFile::remove(install.path(u"dbprocessamento.sdb"_qs));
        for (const char16_t* folder : {u"EnvioWhats/Enviados", u"EnvioWhats/NaoEnviados"}) {
            QDir(install.path(QString::fromUtf16(folder))).removeRecursively();
            QDir().mkpath(install.path(QString::fromUtf16(folder)));
        }
        for (const char16_t* file : {u"logs/erroxml.txt", u"logs/errodf.txt"})
            QFile::remove(install.path(QString::fromUtf16(file)));
        makeWindow();
    }
    void takeInDocument() {
        install.writeFile(u"docs/nota4512.xml"_qs, "<nfe/>");
        install.writeFile(u"docs/nota4512.pdf"_qs, "%PDF-1.4");
        install.writeFile(u"EnvioWhats/"_qs + kDocument,
                          ansiLines(HandOff::documentFileLines({kNumber, u"Sua nota"_qs, xml(), pdf()})));
        clock.advance(6000);
        ASSERT_EQ(filesIn(u"EnvioWhats/Enviados"_qs), QStringList{HandOff::documentResultName(kDocument)});
        ASSERT_TRUE(window->filamensagem().isActive());
    }
    QString xml() const { return install.path(u"docs/nota4512.xml"_qs); }
    QString pdf() const { return install.path(u"docs/nota4512.pdf"_qs); }

    QStringList statuses() const {
        QStringList found;
        QSqlQuery query(QSqlDatabase::database(window->fila().connection(), false));
        query.exec(u"select status from filaprocesso order by id"_qs);
        while (query.next())
            found.append(query.value(0).toString());
        return found;
    }
    RelayStateFile::State state() const {
        return RelayStateFile::read(install.path(RelayStateFile::fileName())).state;
    }
    // The line a workstation's tray shows for the relay now.
    QString workstationLine() {
        WhatsAppAlert alert;
        return alert
            .evaluate({true, RelayStateFile::read(install.path(RelayStateFile::fileName())), {}, 10},
                      clock.now())
            .toolTipLine;
    }
};

// The page takes an attachment while the queue database refuses every write: the attachment is
// not handed over again, nothing new is taken in or handed over while the refusal lasts, and every
// workstation reads why. Once the file takes writes again the row is recorded and work resumes.
TEST_F(SendLoopOutcomes, WhatThePageTookGoesOnceWhileTheQueueDatabaseRefusesWrites) {
    const struct {
        const char* what;
        std::function<std::shared_ptr<void>(const TempInstall&, const QString& connection)> refuse;
    } cases[] = {
        {"read-only folder",
         [](const TempInstall& install, const QString&) -> std::shared_ptr<void> {
             // The journal beside the database cannot be made.
             auto obeyed = std::make_shared<FileModesObeyed>();
             const QString folder = install.folder();
             const auto modes = QFile::permissions(folder);
             EXPECT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther));
             return std::shared_ptr<void>(obeyed.get(), [obeyed, folder, modes](void*) mutable {
                 QFile::setPermissions(folder, modes);
                 obeyed.reset();
             });
         }},
        {"lock held by another connection past the busy time-out",
         [](const TempInstall& install, const QString& connection) -> std::shared_ptr<void> {
             QSqlQuery(QSqlDatabase::database(connection, false)).exec(u"PRAGMA busy_timeout = 20"_qs);
             const QString name = QUuid::createUuid().toString();
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, name);
                 db.setDatabaseName(install.path(u"dbprocessamento.sdb"_qs));
                 EXPECT_TRUE(db.open());
                 EXPECT_TRUE(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_qs));
             }
             return std::shared_ptr<void>(nullptr, [name](void*) {
                 {
                     QSqlDatabase db = QSqlDatabase::database(name, false);
                     QSqlQuery(db).exec(u"ROLLBACK"_qs);
                     db.close();
                 }
                 QSqlDatabase::removeDatabase(name);
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        startConnected();
        takeInDocument();
        std::shared_ptr<void> refusal = c.refuse(install, window->fila().connection());

        clock.advance(8000); // the page takes the XML; its row cannot be marked
        ASSERT_EQ(engine->files.size(), 1);
        EXPECT_TRUE(window->queueWrites().refusing());
        EXPECT_TRUE(state().erro.startsWith(u"banco de dados da fila não grava: "_qs))
            << state().erro.toStdString();
        EXPECT_GT(state().erro.size(), QStringLiteral(u"banco de dados da fila não grava: ").size());
        EXPECT_TRUE(workstationLine().contains(u"Erro: banco de dados da fila não grava: "_qs))
            << workstationLine().toStdString();

        // Minutes pass: the XML is not sent again, the PDF waits, a new letter waits.
        handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
        clock.advance(5 * 60 * 1000);
        EXPECT_EQ(engine->callsFor.value(xml()), 1);
        EXPECT_EQ(engine->callsFor.value(pdf()), 0);
        EXPECT_EQ(engine->texts.size(), 1); // the document's text only
        EXPECT_EQ(waiting(), QStringList{u"ANIVER1133334444.ini"_qs});
        EXPECT_TRUE(state().erro.startsWith(u"banco de dados da fila não grava: "_qs));
        expectOneLoopRunning();

        refusal.reset();
        clock.advance(8000 + 8000 + 6000 + 6000);
        EXPECT_EQ(statuses(), (QStringList{u"ENVIADO"_qs, u"ENVIADO"_qs}));
        EXPECT_EQ(engine->callsFor.value(xml()), 1);
        EXPECT_EQ(engine->callsFor.value(pdf()), 1);
        EXPECT_TRUE(waiting().isEmpty());
        EXPECT_EQ(engine->texts.size(), 2);
        EXPECT_FALSE(window->queueWrites().refusing());
        EXPECT_TRUE(state().erro.isEmpty());
        EXPECT_FALSE(workstationLine().contains(u"Erro"_qs));
        expectOneLoopRunning();
    }
}

// A refused write with nothing taken (the count of an attachment the page did not take) stops the
// work as well, until a write of the relay's own goes through again.
TEST_F(SendLoopOutcomes, ARefusedWriteWithNothingTakenStopsTheWorkUntilTheFileTakesWritesAgain) {
    startConnected();
    takeInDocument();
    engine->pageTakes = false;
    handOff(u"ANIVER1133334444.ini"_qs, "parabens\r\n");
    {
        const FileModesObeyed obeyed;
        const auto modes = QFile::permissions(install.folder());
        ASSERT_TRUE(QFile::setPermissions(install.folder(), QFile::ReadOwner | QFile::ExeOwner));
        clock.advance(8000);
        EXPECT_TRUE(window->queueWrites().refusing());
        EXPECT_TRUE(window->queueWrites().keptRows().isEmpty());
        clock.advance(5 * 60 * 1000);
        EXPECT_EQ(engine->callsFor.value(xml()), 1);
        EXPECT_EQ(waiting(), QStringList{u"ANIVER1133334444.ini"_qs});
        EXPECT_FALSE(state().erro.isEmpty());
        QFile::setPermissions(install.folder(), modes);
    }
    engine->pageTakes = true;
    clock.advance(8000 + 8000 + 6000);
    EXPECT_FALSE(window->queueWrites().refusing());
    EXPECT_TRUE(state().erro.isEmpty());
    EXPECT_EQ(statuses(), (QStringList{u"ENVIADO"_qs, u"ENVIADO"_qs}));
    EXPECT_TRUE(waiting().isEmpty());
}

// A relay that ends while the file still refuses tries the mark once more on its way out.
TEST_F(SendLoopOutcomes, ARowTakenButNotRecordedIsRecordedAtTheEnd) {
    startConnected();
    takeInDocument();
    {
        const FileModesObeyed obeyed;
        const auto modes = QFile::permissions(install.folder());
        ASSERT_TRUE(QFile::setPermissions(install.folder(), QFile::ReadOwner | QFile::ExeOwner));
        clock.advance(8000);
        ASSERT_EQ(engine->files.size(), 1);
        ASSERT_TRUE(window->queueWrites().kept(window->fila().nextWaiting()->id));
        QFile::setPermissions(install.folder(), modes);
    }
    window->finishProgram();
    EXPECT_EQ(statuses(), (QStringList{u"ENVIADO"_qs, u"NAOENVIADO"_qs}));
    EXPECT_TRUE(window->queueWrites().keptRows().isEmpty());
}

// An attachment given up after its document was filed as sent is told to the workstation that
// asked for the document, in the not-sent folder its watcher reads, naming the document, the
// attachment and why; the queue's error file of the PDF gets the line.
TEST_F(SendLoopOutcomes, AnAttachmentGivenUpAfterItsDocumentWasAnnouncedIsToldToItsWorkstation) {
    const struct {
        const char* what;
        std::function<void()> fault;
        QString motivo; // the start of the reason given
        bool atOnce;    // given up without further attempts
    } cases[] = {
        {"the page refuses the PDF", [this] { engine->pageRefuses = true; },
         u"o WhatsApp Web recusou o arquivo"_qs, false},
        {"the page does not take the PDF", [this] { engine->pageTakes = false; },
         u"o WhatsApp Web não recebeu o arquivo"_qs, false},
        {"the PDF was removed", [this] { QFile::remove(pdf()); }, u"o arquivo não existe"_qs, false},
        {"the PDF was emptied", [this] { install.writeFile(u"docs/nota4512.pdf"_qs, ""); },
         u"o arquivo está vazio"_qs, false},
        {"the PDF cannot be read", [this] { QFile::setPermissions(pdf(), QFileDevice::Permissions()); },
         u"o arquivo não pode ser lido: "_qs, false},
        {"the engine cannot address the number", [this] { engine->throwOnSendFile = true; },
         u"engine failure"_qs, true},
    };
    const QString resultName = u"ArquivoEnvio_CAIXA01_maria_004512 anexo nota4512.pdf.CAIXA01_maria"_qs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileModesObeyed obeyed;
        fresh();
        startConnected();
        takeInDocument();
        clock.advance(8000); // the XML goes
        ASSERT_EQ(engine->files.size(), 1);
        c.fault();
        clock.advance(8000);
        const QDateTime firstAttempt = clock.now();
        for (int minute = 0; minute < 60 && filesIn(u"EnvioWhats/NaoEnviados"_qs).isEmpty(); ++minute)
            clock.advance(60000);
        const QDateTime gaveUp = clock.now();

        EXPECT_EQ(filesIn(u"EnvioWhats/NaoEnviados"_qs), QStringList{resultName});
        if (c.atOnce)
            EXPECT_EQ(firstAttempt, gaveUp);
        else
            EXPECT_GE(firstAttempt.msecsTo(gaveUp), SendAttempts::kGiveUpConnectedMs);
        const QString told = Ansi::decode(install.readFile(u"EnvioWhats/NaoEnviados/"_qs + resultName));
        EXPECT_TRUE(told.contains(u"Documento: "_qs + kDocument + u"\r\n")) << told.toStdString();
        EXPECT_TRUE(told.contains(u"Anexo: "_qs + pdf() + u"\r\n")) << told.toStdString();
        EXPECT_TRUE(told.contains(u"Motivo: "_qs + c.motivo)) << told.toStdString();
        const QString logged = Ansi::decode(install.readFile(u"logs/errodf.txt"_qs));
        EXPECT_TRUE(logged.contains(pdf()) && logged.contains(kDocument) && logged.contains(c.motivo))
            << logged.toStdString();
        EXPECT_FALSE(QFile::exists(install.path(u"logs/erroxml.txt"_qs)));

        // The watcher of CAIXA01 / maria finds it there, after the document's own "Documento
        // enviado"; no other workstation does.
        ResultFolder notSent(install.path(u"EnvioWhats/NaoEnviados/"_qs));
        EXPECT_EQ(notSent.firstAddressedTo(u"caixa01_MARIA"_qs), resultName);
        EXPECT_TRUE(notSent.firstAddressedTo(u"CAIXA02_maria"_qs).isEmpty());
        EXPECT_EQ(
            ResultFolder(install.path(u"EnvioWhats/Enviados/"_qs)).firstAddressedTo(u"CAIXA01_maria"_qs),
            HandOff::documentResultName(kDocument));

        // Given up for good: not sent again, told once.
        const int calls = engine->callsFor.value(pdf());
        clock.advance(30 * 60 * 1000);
        EXPECT_EQ(engine->callsFor.value(pdf()), calls);
        EXPECT_EQ(statuses(), (QStringList{u"ENVIADO"_qs, u"NAOENVIADO"_qs}));
        EXPECT_EQ(filesIn(u"EnvioWhats/NaoEnviados"_qs).size(), 1);
        expectOneLoopRunning();
        QFile::setPermissions(pdf(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace
