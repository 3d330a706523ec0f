/*
 * IniFile reads one value by section and key without regard to case and writes one key while
 * keeping every other line. update applies a callback's changes all at once or not at all. Quoted
 * values read without their quotes. A file keeps its own encoding when written back: UTF-8 or
 * UTF-16 when it has a byte order mark, and a single-byte encoding when it has none.
 */
#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"

#include "FileModesObeyed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// A missing file gives empty bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, ReadsKeysWithoutCaseAndTrimsValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    // The file mixes in lines that are neither sections nor pairs, a comment, an empty key and a
    // second [whatsapp] section. The first matching section wins, values are trimmed, and 0xE7
    // reads as "ç".
    writeAll(
        path,
        "garbage line\r\n\x01\x02\xFF\r\n[Configuracao]\r\n  AtivaSom =  N  \r\n;Comment=x\r\n"
        "=nokey\r\n[WHATSAPP]\r\nModeloCarta=ANIVER 2\r\nEnvio=\xE7\r\n[whatsapp]\r\nModeloCarta=late\r\n");
    EXPECT_EQ(IniFile::read(path, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs), u"N");
    EXPECT_EQ(IniFile::read(path, u"WHATSAPP"_qs, u"modelocarta"_qs), u"ANIVER 2");
    EXPECT_EQ(IniFile::read(path, u"WHATSAPP"_qs, u"Envio"_qs), QStringLiteral(u"ç"));
    // A comment line is never a key, even when asked for by its full text.
    EXPECT_EQ(IniFile::read(path, u"CONFIGURACAO"_qs, u";Comment"_qs), u"");
    EXPECT_EQ(IniFile::read(path, u"NADA"_qs, u"x"_qs), u"");
    EXPECT_EQ(IniFile::read(dir.filePath(u"missing.ini"_qs), u"A"_qs, u"B"_qs), u"");
}

TEST(IniFile, WritingKeepsOtherLinesAndCreatesWhatIsMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    ASSERT_TRUE(IniFile::write(path, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs, u"S"_qs));
    // A new file gets the section and the key, each line ending in CR LF.
    EXPECT_EQ(readAll(path), QByteArray("[CONFIGURACAO]\r\nATIVASOM=S\r\n"));

    writeAll(path, "; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    // The new key z goes to the end of section A, before its blank line. Writing Y replaces y and
    // keeps the key spelled "y". Section C is appended after a blank line. "ã" is stored as the
    // single byte 0xE3.
    ASSERT_TRUE(IniFile::write(path, u"a"_qs, u"z"_qs, u"3"_qs));
    ASSERT_TRUE(IniFile::write(path, u"B"_qs, u"Y"_qs, QStringLiteral(u"ã")));
    ASSERT_TRUE(IniFile::write(path, u"C"_qs, u"k"_qs, u"v"_qs));
    EXPECT_EQ(readAll(path),
              QByteArray("; note\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=\xE3\r\n\r\n[C]\r\nk=v\r\n"));
}

TEST(IniFile, AWriteThatCannotHappenReportsFalse) {
    EXPECT_FALSE(IniFile::write(u"/nonexistent-folder/x.ini"_qs, u"A"_qs, u"B"_qs, u"C"_qs));
}

TEST(IniFile, AnUpdateWritesEveryChangeOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    writeAll(path, "[A]\r\nx=1\r\n");
    // setValueIn only edits the lines in memory. update writes them to the file once the callback
    // returns.
    ASSERT_TRUE(IniFile::update(path, [](QStringList& lines) {
        IniFile::setValueIn(lines, u"A"_qs, u"x"_qs, u"2"_qs);
        IniFile::setValueIn(lines, u"B"_qs, u"y"_qs, QStringLiteral(u"ç"));
    }));
    EXPECT_EQ(readAll(path), QByteArray("[A]\r\nx=2\r\n\r\n[B]\r\ny=\xE7\r\n"));

    // A change that cannot be made half-way leaves the file, and its folder, as they were.
    EXPECT_THROW(IniFile::update(path,
                                 [](QStringList& lines) {
                                     IniFile::setValueIn(lines, u"A"_qs, u"x"_qs, u"3"_qs);
                                     throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(readAll(path), QByteArray("[A]\r\nx=2\r\n\r\n[B]\r\ny=\xE7\r\n"));
    // The file is untouched, and no temporary is left behind, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"conf.ini"_qs});

    QString error;
    EXPECT_FALSE(IniFile::update(
        u"/nonexistent-folder/x.ini"_qs, [](QStringList&) {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFile, AValueInDoubleQuotesReadsWithoutThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    // Only a pair of double quotes around the trimmed value is removed. Single quotes, a lone
    // quote and an unclosed quote stay, and so do inner quotes.
    writeAll(path, "[A]\r\nspaced = \"  a b  \" \r\ninner=\"x\"y\"\r\nlone=\"\r\nempty=\"\"\r\n"
                   "single='s'\r\nhalf=\"open\r\n");
    const struct {
        const char16_t* key;
        const char16_t* value;
    } cases[] = {{u"spaced", u"  a b  "}, {u"inner", u"x\"y"}, {u"lone", u"\""},
                 {u"empty", u""},         {u"single", u"'s'"}, {u"half", u"\"open"}};
    for (const auto& c : cases)
        EXPECT_EQ(IniFile::read(path, u"A"_qs, QString::fromUtf16(c.key)), QString::fromUtf16(c.value))
            << QString::fromUtf16(c.key).toStdString();
}

TEST(IniFile, AFileThatCannotBeReadIsNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    const QByteArray settings("[EMAIL]\r\nEmail=loja@example.com\r\n[CONFIGURACAO]\r\nATIVASOM=S\r\n");
    writeAll(path, settings);
    ::chmod(QFile::encodeName(path).constData(), 0200);
    {
        const FileModesObeyed obeyed;
        QString error;
        // The file is write-only and so cannot be read. Writing must fail rather than replace the
        // whole settings file with this one key.
        EXPECT_FALSE(IniFile::write(path, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs, u"N"_qs, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // The original bytes are intact once the mode allows reading again.
    EXPECT_EQ(readAll(path), settings);
}

TEST(IniFile, AFileWithAByteOrderMarkIsWrittenBackInItsOwnEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    // For UTF-8 with a BOM, the new value is written in UTF-8 and the BOM is kept.
    writeAll(path, "\xEF\xBB\xBF[A]\r\nx=\xC3\xA7\r\n");
    ASSERT_TRUE(IniFile::write(path, u"A"_qs, u"y"_qs, QStringLiteral(u"ã")));
    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBF[A]\r\nx=\xC3\xA7\r\ny=\xC3\xA3\r\n"));

    // For UTF-16 little-endian with its BOM (12 bytes), the added line is written in the same
    // encoding and reads back as "ã".
    writeAll(path, QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0", 12));
    ASSERT_TRUE(IniFile::write(path, u"A"_qs, u"y"_qs, QStringLiteral(u"ã")));
    EXPECT_EQ(readAll(path), QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0y\0=\0\xE3\0\r\0\n\0", 22));
    EXPECT_EQ(IniFile::read(path, u"a"_qs, u"Y"_qs), QStringLiteral(u"ã"));
}
