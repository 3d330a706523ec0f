#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    writeAll(
        path,
        "garbage line\r\n\x01\x02\xFF\r\n[Configuracao]\r\n  AtivaSom =  N  \r\n;Comment=x\r\n"
        "=nokey\r\n[WHATSAPP]\r\nModeloCarta=ANIVER 2\r\nEnvio=\xE7\r\n[whatsapp]\r\nModeloCarta=late\r\n");
    EXPECT_EQ(IniFile::read(path, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs), u"N");
    EXPECT_EQ(IniFile::read(path, u"WHATSAPP"_qs, u"modelocarta"_qs), u"ANIVER 2");
    EXPECT_EQ(IniFile::read(path, u"WHATSAPP"_qs, u"Envio"_qs), QStringLiteral(u"ç"));
    EXPECT_EQ(IniFile::read(path, u"CONFIGURACAO"_qs, u";Comment"_qs), u"");
    EXPECT_EQ(IniFile::read(path, u"NADA"_qs, u"x"_qs), u"");
    EXPECT_EQ(IniFile::read(dir.filePath(u"missing.ini"_qs), u"A"_qs, u"B"_qs), u"");
}

TEST(IniFile, WritingKeepsOtherLinesAndCreatesWhatIsMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    ASSERT_TRUE(IniFile::write(path, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs, u"S"_qs));
    EXPECT_EQ(readAll(path), QByteArray("[CONFIGURACAO]\r\nATIVASOM=S\r\n"));

    writeAll(path, "; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(IniFile::write(path, u"a"_qs, u"z"_qs, u"3"_qs));
    ASSERT_TRUE(IniFile::write(path, u"B"_qs, u"Y"_qs, QStringLiteral(u"ã")));
    ASSERT_TRUE(IniFile::write(path, u"C"_qs, u"k"_qs, u"v"_qs));
    EXPECT_EQ(readAll(path),
              QByteArray("; note\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=\xE3\r\n\r\n[C]\r\nk=v\r\n"));
}

TEST(IniFile, AWriteThatCannotHappenReportsFalse) {
    EXPECT_FALSE(IniFile::write(u"/nonexistent-folder/x.ini"_qs, u"A"_qs, u"B"_qs, u"C"_qs));
}
