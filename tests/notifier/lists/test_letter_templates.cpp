/*
 * Tests the letter-template helpers: choosing the birthday model from the settings file, filling a
 * template into a hand-off letter in the template's own encoding, and failing with FileError
 * without writing anything. Each test runs in a temporary install whose template and hand-off
 * folders SetUp creates.
 */
#include "TempInstall.h"

#include "common/platform/FileError.h"
#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/lists/LetterTemplates.h"

#include <QDir>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

class LetterTemplatesTest : public ::testing::Test {
protected:
    QString letters() const { return install.path(u"Cartas/WhatsAPP/"_qs); }
    QString handOff(const QString& name) const { return install.path(u"EnvioWhats/"_qs + name); }

    void SetUp() override {
        QDir().mkpath(letters());
        QDir().mkpath(handOff(QString()));
    }

    TempInstall install;
    // Starts non-empty, so each test shows fillLetter replacing its lines, or clearing them on
    // failure.
    QStringList mCarta{u"left over from the last letter"_qs};
};

// UTF-16 little-endian text preceded by its byte-order mark.
QByteArray utf16le(const QString& text) {
    return QByteArray("\xFF\xFE", 2) + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
}

} // namespace

TEST_F(LetterTemplatesTest, TheBirthdayModelComesFromTheSettingsOrDefaultsToAniver1) {
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    // With no file, or while the section is absent or the value is blank, the default model name
    // is returned.
    EXPECT_EQ(carregaIniCarta(ini), u"ANIVER 1");
    IniFile::write(ini, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs, u"S"_qs);
    EXPECT_EQ(carregaIniCarta(ini), u"ANIVER 1");
    IniFile::write(ini, u"WHATSAPP"_qs, u"ModeloCarta"_qs, u"   "_qs);
    EXPECT_EQ(carregaIniCarta(ini), u"ANIVER 1");
    // Section and key match regardless of case, and the value is trimmed.
    install.writeFile(u"confNotificacao.ini"_qs, "[whatsapp]\r\nmodelocarta=  ANIVER 2  \r\n");
    EXPECT_EQ(carregaIniCarta(ini), u"ANIVER 2");
}

// The letter keeps the template's encoding; CR LF ends every line, the last one included.
TEST_F(LetterTemplatesTest, FilledLettersKeepTheEncodingOfTheirTemplate) {
    // $$PRIM_NOME becomes the name, [nomemp] the trade name, and each \n a CR LF.
    const QString body = u"Olá $$PRIM_NOME! [nomemp]\nçã $$PRIM_NOME"_qs;
    const QString filled = u"Olá JOSÉ SÁ! LOJA Ç\r\nçã JOSÉ SÁ\r\n"_qs;
    struct Case {
        const char* name;
        QByteArray templateBytes;
        QByteArray expected;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"ansi", Ansi::encode(body), Ansi::encode(filled), TextEncoding::Ansi},
        {"utf-8", "\xEF\xBB\xBF" + body.toUtf8(), "\xEF\xBB\xBF" + filled.toUtf8(), TextEncoding::Utf8},
        {"utf-16", utf16le(body), utf16le(filled), TextEncoding::Utf16LittleEndian},
        // Saved as UTF-8 without a mark: read as UTF-8, and the letter carries the mark the relay reads.
        {"utf-8 without mark", body.toUtf8(), "\xEF\xBB\xBF" + filled.toUtf8(),
         TextEncoding::Utf8WithoutMark},
    };
    for (const Case& c : cases) {
        install.writeFile(u"Cartas/WhatsAPP/Modelo1Cob.txt"_qs, c.templateBytes);
        const TextEncoding used = fillLetter(mCarta, letters() + u"Modelo1Cob.txt", u"JOSÉ SÁ"_qs,
                                             u"LOJA Ç"_qs, handOff(u"CONTAS1187654321.ini"_qs));
        EXPECT_EQ(used, c.encoding) << c.name;
        EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1187654321.ini"_qs), c.expected) << c.name;
        // mCarta receives the filled lines without line ends, replacing what it held.
        EXPECT_EQ(mCarta, (QStringList{u"Olá JOSÉ SÁ! LOJA Ç"_qs, u"çã JOSÉ SÁ"_qs})) << c.name;
    }
    // A birthday letter leaves "[nomemp]" alone.
    fillLetter(mCarta, letters() + u"Modelo1Cob.txt", u"ANA"_qs, std::nullopt, handOff(u"ANIVER1.ini"_qs));
    EXPECT_EQ(mCarta.first(), u"Olá ANA! [nomemp]");
}

TEST_F(LetterTemplatesTest, TheThirdDunningLetterNamesTheCustomerAndEndsWithTheTradeName) {
    // An empty string means every default letter was written.
    ASSERT_EQ(writeMissingDefaultLetters(letters()), QString());
    fillLetter(mCarta, letters() + u"Modelo3Cob.txt", u"MARIA SOUZA"_qs, u"LOJA X"_qs,
               handOff(u"CONTAS1187654321.ini"_qs));

    // The third default letter, with the name in its first line and its last line replaced by the
    // trade name, is expected in ANSI.
    QStringList expected = defaultLetters()[2].lines;
    expected.first().replace(u"$$PRIM_NOME"_qs, u"MARIA SOUZA"_qs);
    expected.last() = u"LOJA X"_qs;
    EXPECT_EQ(install.readFile(u"EnvioWhats/CONTAS1187654321.ini"_qs), ansiLines(expected));
    EXPECT_TRUE(mCarta.first().startsWith(u"MARIA SOUZA! V. Sa. esta com seu debito"));
}

TEST_F(LetterTemplatesTest, AMissingTemplateOrAnUnwritableFolderIsAnErrorThatWritesNothing) {
    try {
        // No such template: FileError, naming the missing file.
        fillLetter(mCarta, letters() + u"ModeloCob.txt", u"X"_qs, u"Y"_qs, handOff(u"CONTAS.ini"_qs));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().contains(u"ModeloCob.txt")) << e.text().toStdString();
    }
    // Earlier lines are cleared, and no letter appears in the hand-off folder.
    EXPECT_TRUE(mCarta.isEmpty());
    EXPECT_EQ(QDir(handOff(QString())).entryList(QDir::Files), QStringList());

    install.writeFile(u"Cartas/WhatsAPP/ANIVER 1.txt"_qs, "x\r\n");
    // The template exists but the destination folder does not, and this throws as well.
    EXPECT_THROW(fillLetter(mCarta, letters() + u"ANIVER 1.txt", u"X"_qs, std::nullopt,
                            install.path(u"no such folder/ANIVER1.ini"_qs)),
                 FileError);
}
