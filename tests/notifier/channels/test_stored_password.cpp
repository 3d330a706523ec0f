/*
 * Tests the stored password form, its alphabets, the hexadecimal text helpers and the character
 * swap that `gravaSenha` and `leSenha` rely on. `PasswordAlphabets` supplies four alphabets plus a
 * prefix and a suffix. `gravaSenha` turns a password and a time of day into an uppercase
 * hexadecimal string, and `leSenha` turns that string back into the password. The tests pin one
 * known stored value and the round trip over many passwords and times. They also pin how empty,
 * blank, short, unstorable and non-hexadecimal input is handled, and what the resulting error
 * texts may reveal.
 */
#include "PrintQString.h"

#include "common/platform/UserError.h"
#include "notifier/channels/PasswordAlphabets.h"
#include "notifier/channels/StoredPassword.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The alphabet constants are null-terminated UTF-16 arrays; this wraps them for comparison with
// `QString` helpers.
QString text(const char16_t* chars) {
    return QString::fromUtf16(chars);
}

// Covers midnight, single-digit hours and minutes, and the last seconds of a minute, so the round
// trip does not depend on when the password was saved.
const QList<QTime> kTimes{QTime(0, 0, 0), QTime(9, 5, 7), QTime(13, 59, 59), QTime(23, 1, 30)};

// Each plain alphabet must be the same length as its scrambled partner, 39 and 36 characters.
TEST(PasswordAlphabets, KeepTheirFormatRules) {
    const QString plain1 = text(PasswordAlphabets::kPlain1);
    const QString scrambled1 = text(PasswordAlphabets::kScrambled1);
    const QString plain2 = text(PasswordAlphabets::kPlain2);
    const QString scrambled2 = text(PasswordAlphabets::kScrambled2);
    ASSERT_EQ(plain1.size(), 39);
    ASSERT_EQ(scrambled1.size(), 39);
    ASSERT_EQ(plain2.size(), 36);
    ASSERT_EQ(scrambled2.size(), 36);

    // One shared set across all four alphabets means no character may appear twice, whether inside
    // one alphabet or across two.
    QSet<QChar> seen;
    for (const QChar c : QString(plain1 + scrambled1 + plain2 + scrambled2)) {
        EXPECT_GE(c.unicode(), 32);
        EXPECT_LE(c.unicode(), 255);
        EXPECT_FALSE(seen.contains(c)) << "in two alphabets: " << QString(c).toStdString();
        seen.insert(c);
    }
    int upper = 0;
    for (const QChar c : plain1)
        upper += c.isUpper() && c.unicode() < 128;
    // The 39 characters of the first plain alphabet hold all 26 ASCII capitals and the blank,
    // leaving 12 others.
    EXPECT_EQ(upper, 26);
    EXPECT_TRUE(plain1.contains(u' '));
    // With 36 characters, each a lowercase letter or a digit, and none repeated, the second plain
    // alphabet is exactly a to z plus 0 to 9.
    for (const QChar c : plain2)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    for (const QChar c : QString(scrambled1 + scrambled2))
        EXPECT_GE(c.unicode(), 161) << "scrambled characters come from the Latin-1 range";
    // The frame is built only from plain characters, so it passes through the same swap as the
    // password.
    for (const QChar c : QString(text(PasswordAlphabets::kPrefix) + text(PasswordAlphabets::kSuffix)))
        EXPECT_TRUE(plain1.contains(c) || plain2.contains(c));
}

// Pins the stored form: a value written by any earlier build must still read back.
TEST(StoredPassword, KnownValueReadsBack) {
    // Fixing the time makes the output deterministic.
    const QString stored = gravaSenha(u"Senha123"_qs, QTime(10, 20, 30));
    EXPECT_EQ(stored, u"BEFBB6B1C0B7B4C1F0BADDDCB1DDC0DCC0CFF7"_qs);
    EXPECT_EQ(leSenha(stored), u"Senha123"_qs);
}

// The stored length must be even, because every character becomes a pair of hexadecimal digits.
TEST(StoredPassword, RoundTripsAtAnyTime) {
    const QStringList passwords{
        u"Senha123"_qs,
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789"_qs,
        u"!#$%&*+-.:@_"_qs,
        u"x"_qs,
        u"conexão/Çedilha\"'\\;,~^`{}[]()<>=|?"_qs,
        u"trailing blank "_qs,
        u"ÿ¡ ²¾ý Ø"_qs,
    };
    for (const QString& password : passwords) {
        for (const QTime& time : kTimes) {
            const QString stored = gravaSenha(password, time);
            EXPECT_EQ(leSenha(stored), password)
                << password.toStdString() << " at " << time.toString().toStdString();
            EXPECT_EQ(stored.size() % 2, 0);
        }
    }
}

// Starts at 33, not 32, because a leading blank is dropped and would not read back. Putting the
// code at both ends checks the first and the last position.
TEST(StoredPassword, EveryStorableCharacterReadsBack) {
    for (char16_t code = 33; code <= 255; ++code) {
        const QString password = QChar(code) + u"a"_qs + QChar(code);
        EXPECT_EQ(leSenha(gravaSenha(password, QTime(12, 34, 56))), password) << int(code);
    }
}

// The time of day enters the encoding, so saving again a minute later gives a different string
// that still reads back.
TEST(StoredPassword, DifferentMinutesGiveDifferentValues) {
    const QString first = gravaSenha(u"segredo"_qs, QTime(8, 10, 0));
    const QString second = gravaSenha(u"segredo"_qs, QTime(8, 11, 0));
    EXPECT_NE(first, second);
    EXPECT_EQ(leSenha(first), u"segredo"_qs);
    EXPECT_EQ(leSenha(second), u"segredo"_qs);
}

// For the 11-character sample this is 22 + 22 = 44 digits, and all of them are uppercase.
TEST(StoredPassword, LengthIsTwoDigitsPerCharacterPlusFrame) {
    const QString password = u"Abc 123.XYZ"_qs;
    const QString stored = gravaSenha(password, QTime(1, 2, 3));
    EXPECT_EQ(stored.size(), 2 * password.size() + 22);
    EXPECT_EQ(stored, stored.toUpper());
}

TEST(StoredPassword, LeadingBlanksAreNotKept) {
    EXPECT_EQ(leSenha(gravaSenha(u"  senha"_qs, QTime(7, 0))), u"senha"_qs);
}

// An empty password stores as empty. Empty or blank stored text, or text shorter than the 22-digit
// frame, reads as empty without throwing.
TEST(StoredPassword, EmptyAndBlankValues) {
    EXPECT_EQ(gravaSenha(QString(), QTime(7, 0)), QString());
    EXPECT_EQ(leSenha(QString()), QString());
    EXPECT_EQ(leSenha(u"   "_qs), QString());
    // Too short to hold a frame: nothing is left, nothing breaks.
    EXPECT_EQ(leSenha(u"41"_qs), QString());
    EXPECT_EQ(leSenha(u"BEFBB6"_qs), QString());
}

// The error texts reach the log: they name where the fault lies, never the password's characters.
TEST(StoredPassword, RefusesWhatItCannotKeepNamingOnlyThePosition) {
    // Positions are 1-based. The cases cover a character above 255, a character outside the 16-bit
    // range, a control code below 32, and U+0100, the first code past Latin-1.
    const struct {
        QString password;
        QString refused;
        int position;
    } cases[] = {{u"senha€"_qs, u"€"_qs, 6},
                 {u"a😀b"_qs, u"😀"_qs, 2},
                 {u"tab\there"_qs, u"\t"_qs, 4},
                 {u"xy\u0100"_qs, u"\u0100"_qs, 3}};
    for (const auto& c : cases) {
        try {
            gravaSenha(c.password, QTime(7, 0));
            ADD_FAILURE() << "stored " << c.password.toStdString();
        } catch (const UserError& e) {
            EXPECT_TRUE(e.text().startsWith(u"A senha contém um caractere que não pode ser gravado"_qs))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(u"(posição %1)"_qs.arg(c.position))) << e.text().toStdString();
            // Neither the refused character nor its numeric code may appear in the message.
            EXPECT_FALSE(e.text().contains(c.refused)) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(u"código"_qs)) << e.text().toStdString();
        }
    }
}

// Digits are read in pairs, so each position is where the bad pair starts. For example, in
// `BEFBZZ00` the third pair begins at position 5. A 2-character `G0` throws, while a valid but too
// short `41` reads as empty, so digit validity is checked even when there is no frame.
TEST(StoredPassword, NotHexadecimalIsAConversionErrorThatQuotesNothing) {
    // A technician may have typed the password in clear: the error must not repeat it.
    const struct {
        QString stored;
        int position;
    } cases[] = {{u"BEFBZZ00"_qs, 5}, {u"G0"_qs, 1}, {u"E9 F"_qs, 3}, {u"+1"_qs, 1}, {u"segredo"_qs, 1}};
    for (const auto& c : cases) {
        try {
            leSenha(c.stored);
            ADD_FAILURE() << "read " << c.stored.toStdString();
        } catch (const UserError& e) {
            EXPECT_TRUE(e.text().contains(u"não é um valor hexadecimal válido"_qs)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(u"posição %1"_qs.arg(c.position))) << e.text().toStdString();
            // The message quotes nothing; neither an apostrophe nor the offending two characters
            // may appear.
            EXPECT_FALSE(e.text().contains(u'\'')) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(c.stored.mid(c.position - 1, 2))) << e.text().toStdString();
        }
    }
}

TEST(HexText, ConvertsBothWays) {
    EXPECT_EQ(StringToHex(u"A\x0a\u00ff"_qs), u"410AFF"_qs);
    // Characters below 0x100 are zero-padded to two digits, while U+0100 gives three digits with
    // no separator.
    EXPECT_EQ(StringToHex(QString(QChar(0x100))), u"100"_qs);
    EXPECT_EQ(HexToString(u"410aFf"_qs), u"A\x0a\u00ff"_qs);
    EXPECT_EQ(HexToString(u"4142F"_qs), u"AB"_qs) << "a last single digit is ignored";
    EXPECT_EQ(HexToString(QString()), QString());
}

TEST(Criptografar, IsItsOwnInverseAndTrims) {
    EXPECT_EQ(Criptografar(QString()), QString());
    const QString sample = u"Olá, Mundo! 2026 ~ \u00a0 ÿ"_qs;
    EXPECT_EQ(Criptografar(Criptografar(sample)), sample);
    // Blanks, tabs, CR and LF are trimmed from both ends before the swap.
    EXPECT_EQ(Criptografar(u" \t\r\nA\t "_qs), Criptografar(u"A"_qs));
    EXPECT_NE(Criptografar(u"A"_qs), u"A"_qs);
    // Outside the alphabets: codes 32..255 stay, others are left out.
    EXPECT_EQ(Criptografar(u"~"_qs), u"~"_qs);
    // Characters that are in no alphabet pass unchanged if their code is 32..255 and are dropped
    // otherwise.
    EXPECT_EQ(Criptografar(u"€"_qs), QString());
}

} // namespace
