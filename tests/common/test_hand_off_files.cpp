/*
 * The HandOff helpers name, classify and write the .ini files through which messages are passed
 * on. Letter names carry a phone number in a fixed form, and result names carry station and user
 * from the document's name. File masks tell the kinds apart, and temporary names stay out of every
 * mask. Files are written atomically through a temporary. Each expected name is an exact string,
 * so each case pins one rule of the helpers.
 */
#include "common/text/HandOffFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using HandOff::MessageKind;

namespace {

// A missing file gives a marker instead of empty bytes, so an empty file and a missing one compare
// differently.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(HandOffFiles, LetterNamesCarryTheFormattedNumber) {
    struct Case {
        MessageKind kind;
        QString phone;
        QString name;
    };
    // Both forms of the mobile give 1187654321. The punctuation, the country code 55 and the 9
    // that starts the nine-digit part are all left out.
    const Case cases[] = {
        {MessageKind::BirthdayLetter, u"(11) 98765-4321"_qs, u"ANIVER1187654321.ini"_qs},
        {MessageKind::BirthdayLetter, u"5511987654321"_qs, u"ANIVER1187654321.ini"_qs},
        {MessageKind::ReceivablesLetter, u"11 3333-4444"_qs, u"CONTAS1133334444.ini"_qs},
        // The receivables send does not test the phone: an unusable one leaves nothing between.
        {MessageKind::ReceivablesLetter, u"1234"_qs, u"CONTAS.ini"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOff::letterFileName(c.kind, c.phone), c.name) << c.phone.toStdString();
}

TEST(HandOffFiles, TheDestinationIsTheTenCharactersAfterThePrefix) {
    // Up to ten characters are taken after the six-character prefix, whatever they are. A shorter
    // digit run pulls in part of the extension, and a bare prefix leaves only ".ini".
    EXPECT_EQ(HandOff::letterDestination(u"ANIVER1187654321.ini"), u"1187654321");
    EXPECT_EQ(HandOff::letterDestination(u"CONTAS11876543.ini"), u"11876543.i");
    EXPECT_EQ(HandOff::letterDestination(u"ANIVER.ini"), u".ini");
}

TEST(HandOffFiles, DocumentResultNamesCarryStationAndUser) {
    // The ".ini" is replaced by a dot. The station_user extension appears only when station, user
    // and a further field follow the prefix. Names with fewer fields get an empty extension.
    const std::pair<QString, QString> cases[] = {
        {u"ArquivoEnvio_CAIXA01_maria_004512.ini"_qs, u"ArquivoEnvio_CAIXA01_maria_004512.CAIXA01_maria"_qs},
        {u"ArquivoEnvio_CAIXA01.ini"_qs, u"ArquivoEnvio_CAIXA01."_qs},
        {u"ArquivoEnvio_CAIXA01_maria.ini"_qs, u"ArquivoEnvio_CAIXA01_maria."_qs},
        // A user name with "_" cuts the extension after its first part.
        {u"ArquivoEnvio_CAIXA01_ana_paula_7.ini"_qs, u"ArquivoEnvio_CAIXA01_ana_paula_7.CAIXA01_ana"_qs},
        // Any separator character after the prefix is skipped.
        {u"ArquivoEnvio-PDV2_joao_1.ini"_qs, u"ArquivoEnvio-PDV2_joao_1.PDV2_joao"_qs},
        {u"x.ini"_qs, u"x."_qs},
        {u"ab"_qs, u"."_qs},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(HandOff::documentResultName(name), result) << name.toStdString();
}

// An attachment result is the document's base name, then " anexo " and the attachment's file name,
// then the document's result extension. The file name is cut from the path at either "/" or "\".
TEST(HandOffFiles, AttachmentResultNamesCarryDocumentAttachmentStationAndUser) {
    const struct {
        QString document;
        QString attachment;
        QString result;
    } cases[] = {
        {u"ArquivoEnvio_CAIXA01_maria_004512.ini"_qs, u"/Notas/nota.pdf"_qs,
         u"ArquivoEnvio_CAIXA01_maria_004512 anexo nota.pdf.CAIXA01_maria"_qs},
        {u"ArquivoEnvio_CAIXA01_maria_004512.ini"_qs, u"C:\\Notas\\4512.xml"_qs,
         u"ArquivoEnvio_CAIXA01_maria_004512 anexo 4512.xml.CAIXA01_maria"_qs},
        {u"ArquivoEnvio_CAIXA01.ini"_qs, u"nota.pdf"_qs, u"ArquivoEnvio_CAIXA01 anexo nota.pdf."_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HandOff::attachmentResultName(c.document, c.attachment), c.result);
        // The extension is the one of the document's own result.
        const QString document = HandOff::documentResultName(c.document);
        EXPECT_EQ(c.result.mid(c.result.lastIndexOf(u'.')), document.mid(document.lastIndexOf(u'.')));
    }
}

TEST(HandOffFiles, MasksMatchWithoutRegardToCaseAndNeverMatchTemporaryNames) {
    // Masks ignore case and must match the whole name. A trailing "-2", a result extension or an
    // unknown prefix gives no kind.
    EXPECT_EQ(HandOff::messageKindOf(u"aniver1187654321.INI"), MessageKind::BirthdayLetter);
    EXPECT_EQ(HandOff::messageKindOf(u"CONTAS.ini"), MessageKind::ReceivablesLetter);
    EXPECT_EQ(HandOff::messageKindOf(u"ArquivoEnvio_CAIXA01_maria_1.ini"), MessageKind::Document);
    EXPECT_EQ(HandOff::messageKindOf(u"ANIVER1187654321.ini-2"), std::nullopt);
    EXPECT_EQ(HandOff::messageKindOf(u"ArquivoEnvio_CAIXA01_maria_1.CAIXA01_maria"), std::nullopt);
    EXPECT_EQ(HandOff::messageKindOf(u"LEIAME.ini"), std::nullopt);
    // "*" matches any run of characters, dots included, and "?" matches exactly one character.
    EXPECT_TRUE(HandOff::matchesMask(u"a.b.ini", u"a*.ini"));
    EXPECT_TRUE(HandOff::matchesMask(u"abc", u"a?c"));
    EXPECT_FALSE(HandOff::matchesMask(u"ab", u"a?c"));

    // Every temporary starts with "~" and ends in ".tmp", so no message mask can pick up a file
    // that is still being written.
    for (const QString& name : {u"ANIVER1187654321.ini"_qs, u"CONTAS.ini"_qs, u"ArquivoEnvio_X_y_1.ini"_qs}) {
        const QString temporary = HandOff::temporaryNameFor(name);
        EXPECT_EQ(HandOff::messageKindOf(temporary), std::nullopt) << temporary.toStdString();
        EXPECT_TRUE(temporary.startsWith(u'~'));
        EXPECT_TRUE(temporary.endsWith(u".tmp"));
    }
}

TEST(HandOffFiles, DocumentFilesHaveOneWppSection) {
    // The empty fourth member is still written, as a bare "ArquivoPDF=" line. The message text is
    // copied as it is, semicolons included.
    const HandOff::DocumentMessage m{u"(11) 98765-4321"_qs, u"Olá;segunda linha"_qs, u"/x/nota.xml"_qs,
                                     QString()};
    EXPECT_EQ(HandOff::documentFileLines(m),
              (QStringList{u"[WPP]"_qs, u"NumeroDestino=(11) 98765-4321"_qs, u"Mensagem=Olá;segunda linha"_qs,
                           u"ArquivoXML=/x/nota.xml"_qs, u"ArquivoPDF="_qs}));
}

TEST(HandOffFiles, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ANIVER1187654321.ini"_qs);
    QString error;
    ASSERT_TRUE(HandOff::writeFileAtomically(path, "first\r\n", &error)) << error.toStdString();
    // The bytes land exactly as given, CR LF included.
    EXPECT_EQ(readAll(path), "first\r\n");
    // A second letter to the same number replaces the first one.
    ASSERT_TRUE(HandOff::writeFileAtomically(path, "second\r\n", &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), "second\r\n");
    // Empty content still makes a file of zero bytes.
    ASSERT_TRUE(HandOff::writeFileAtomically(dir.filePath(u"CONTAS.ini"_qs), QByteArray(), &error));
    EXPECT_EQ(readAll(dir.filePath(u"CONTAS.ini"_qs)), QByteArray());
    // Only the two final names remain, so none of the three writes left a temporary behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{u"ANIVER1187654321.ini"_qs, u"CONTAS.ini"_qs}));
}

TEST(HandOffFiles, AFailedAtomicWriteSaysWhyAndLeavesNothing) {
    QTemporaryDir dir;
    QString error;
    // The target folder does not exist, so not even the temporary can be made. The error text must
    // still be filled in.
    EXPECT_FALSE(HandOff::writeFileAtomically(dir.filePath(u"missing/ANIVER1.ini"_qs), "x", &error));
    EXPECT_FALSE(error.isEmpty());

    // The final name is taken by a folder: the rename fails and the temporary goes away.
    QDir(dir.path()).mkdir(u"CONTAS1133334444.ini"_qs);
    error.clear();
    EXPECT_FALSE(HandOff::writeFileAtomically(dir.filePath(u"CONTAS1133334444.ini"_qs), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // No plain file remains: the folder in the way is not a file, and the temporary was removed
    // after the failed rename.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}
