/*
 * Checks the byte-to-text layer: the Ansi codec's round trip and its fallback, byte-order-mark
 * detection on bytes and on a file, encoding and decoding through a mark, and line splitting, CRLF
 * joining and UTF-8 checks. Each test calls the free functions directly, and only the file check
 * uses a temporary directory.
 */
#include "common/text/AnsiCodec.h"
#include "common/text/TextEncoding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AnsiCodec, RoundTripsEveryByte) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(Ansi::encode(Ansi::decode(all)), all);
    EXPECT_EQ(Ansi::decode("\x80\x8D\xE7"), QStringLiteral(u"\u20AC\u008D\u00E7"));
    // Characters outside the single-byte set become one '?' each, so the ideograph and the emoji
    // give two in total; the emoji counts once even though it is a surrogate pair in UTF-16.
    EXPECT_EQ(Ansi::encode(u"ã€\u4E2D😀"), QByteArray("\xE3\x80??"));
}

TEST(ByteOrderMark, DetectsMarksInTheirOrder) {
    EXPECT_EQ(detectByteOrderMark("\xEF\xBB\xBFx"), TextEncoding::Utf8);
    EXPECT_EQ(detectByteOrderMark("\xFE\xFFx"), TextEncoding::Utf16BigEndian);
    // Four-byte marks have no encoding of their own here: FF FE 00 00 reports little-endian UTF-16
    // and 00 00 FE FF big-endian UTF-16.
    EXPECT_EQ(detectByteOrderMark(QByteArray("\xFF\xFE\x00\x00", 4)), TextEncoding::Utf16LittleEndian);
    EXPECT_EQ(detectByteOrderMark(QByteArray("\x00\x00\xFE\xFF", 4)), TextEncoding::Utf16BigEndian);
    EXPECT_EQ(detectByteOrderMark("+/v8"), TextEncoding::Utf7);
    EXPECT_EQ(detectByteOrderMark("abc"), TextEncoding::Ansi);
    EXPECT_EQ(detectByteOrderMark(""), TextEncoding::Ansi);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.txt"));
    // The file does not exist yet and still reads as Ansi, so a missing file gives no error.
    EXPECT_EQ(ReadBOMandDetectEncoding(path), TextEncoding::Ansi);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFol\xC3\xA1\r\n");
    f.close();
    EXPECT_EQ(ReadBOMandDetectEncoding(path), TextEncoding::Utf8);
}

TEST(ByteOrderMark, DecodesAndEncodesInTheSameForm) {
    const QString text = QStringLiteral(u"Olá ção\r\n");
    for (TextEncoding e : {TextEncoding::Ansi, TextEncoding::Utf8, TextEncoding::Utf16BigEndian,
                           TextEncoding::Utf16LittleEndian}) {
        const QByteArray bytes = encodeWithByteOrderMark(text, e);
        const DecodedText back = decodeWithByteOrderMark(bytes);
        EXPECT_EQ(back.encoding, e);
        EXPECT_EQ(back.text, text);
    }
    EXPECT_EQ(encodeWithByteOrderMark(QStringLiteral(u"á"), TextEncoding::Ansi), QByteArray("\xE1"));
}

TEST(Lines, SplitAndJoin) {
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\nc\rd\r\n")),
              (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}));
    // A trailing break ends the last line rather than opening another, so "a\r\n\r\n" gives two
    // lines, and joining puts a CRLF after each line.
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n\r\n")), (QStringList{u"a"_qs, u""_qs}));
    EXPECT_EQ(joinLinesCrLf({u"a"_qs, u""_qs}), u"a\r\n\r\n");
    EXPECT_TRUE(isValidUtf8("ol\xC3\xA1"));
    EXPECT_FALSE(isValidUtf8("ol\xE1"));
}
