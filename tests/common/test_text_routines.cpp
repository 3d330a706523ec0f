/*
 * Checks the day-first date helpers, field reading, phone-number shaping and the text helpers used
 * on message lines. Each test feeds literal inputs and compares the exact output, including the
 * empty results the helpers give when input does not fit.
 */
#include "common/text/ShortDate.h"
#include "common/text/TextRoutines.h"

#include <gtest/gtest.h>

// Only the first bar-separated field counts, trimmed of blanks, and it must be a real date with
// slashes, so 31/02 and dashes both give the empty string.
TEST(ValidaData, TakesTheFirstFieldWhenItIsADate) {
    EXPECT_EQ(ValidaData(u"13/12/2024|Loja"), u"13/12/2024");
    EXPECT_EQ(ValidaData(u"MARIA|13/12/1980"), u"");
    EXPECT_EQ(ValidaData(u"  13/12/2024  "), u"13/12/2024");
    EXPECT_EQ(ValidaData(u" 5/3/24 | x"), u"5/3/24");
    EXPECT_EQ(ValidaData(u"31/02/2024|x"), u"");
    EXPECT_EQ(ValidaData(u"13-12-2024|x"), u"");
    EXPECT_EQ(ValidaData(u""), u"");
    EXPECT_EQ(ValidaData(u"|"), u"");
}

TEST(ShortDate, ParsesDayFirstFormsAndWindowsTwoDigitYears) {
    EXPECT_EQ(ShortDate::parse(u"13/12/2024", 2026), QDate(2024, 12, 13));
    // With 2026 as the reference year, 80 becomes 1980 and 26 stays 2026, and a date with no year
    // takes the reference year.
    EXPECT_EQ(ShortDate::parse(u"1/2/80", 2026), QDate(1980, 2, 1));
    EXPECT_EQ(ShortDate::parse(u"1/2/26", 2026), QDate(2026, 2, 1));
    EXPECT_EQ(ShortDate::parse(u"1/2", 2026), QDate(2026, 2, 1));
    EXPECT_FALSE(ShortDate::parse(u"1/2/3/4", 2026).isValid());
    EXPECT_FALSE(ShortDate::parse(u"12345/1/2020", 2026).isValid());
    EXPECT_FALSE(ShortDate::parse(u"0/1/2020", 2026).isValid());
    EXPECT_EQ(ShortDate::parse(QByteArrayView("05/03/2024"), 2026), QDate(2024, 3, 5));
    EXPECT_EQ(ShortDate::formatDdMmYy(QDate(2024, 3, 5)), u"05/03/24");
}

TEST(ShortDate, TextOrderKeyFollowsTheTextComparison) {
    const QDate a(2024, 1, 28), b(2024, 2, 5);
    EXPECT_EQ(ShortDate::formatDdMmYy(a) > ShortDate::formatDdMmYy(b),
              ShortDate::textOrderKey(a) > ShortDate::textOrderKey(b));
    // As dd/mm/yy text, 28/01/24 sorts above 05/02/24 because the day comes first; the key must
    // agree with that text order, not with the calendar.
    EXPECT_GT(ShortDate::textOrderKey(a), ShortDate::textOrderKey(b));
}

TEST(MontaValor, ReadsFieldsUpToBarsAndControlCharacters) {
    const QString line = QStringLiteral("A|B||D");
    qsizetype pos = 0;
    QStringList got;
    // Five reads over four fields: once the position reaches the end, a further read gives an
    // empty string.
    for (int i = 0; i < 5; ++i)
        got << MontaValor(line, pos);
    EXPECT_EQ(got, (QStringList{u"A"_qs, u"B"_qs, u""_qs, u"D"_qs, u""_qs}));

    const QString tabbed = QStringLiteral("x\ty|z");
    pos = 0;
    EXPECT_EQ(MontaValor(tabbed, pos), u"x");
    EXPECT_EQ(MontaValor(tabbed, pos), u"y");
    EXPECT_EQ(MontaValor(tabbed, pos), u"z");
}

struct PhoneCase {
    const char16_t* input;
    const char16_t* expected;
};

TEST(FormataTelefone, GivesTheHandOffForm) {
    // The leading 55 or +55 is dropped and an eleven-digit mobile loses the 9 after the area code;
    // a bare eight-digit number gives nothing, and a number not starting with 55 keeps all its
    // digits plus the suffix.
    const PhoneCase cases[] = {
        {u"(11) 98765-4321", u"1187654321"},
        {u"55 11 98765-4321", u"1187654321"},
        {u"+55 (11) 98765-4321", u"1187654321"},
        {u"1133334444", u"1133334444"},
        {u"987654321", u"87654321"},
        {u"87654321", u""},
        {u"595 981 123456", u"595981123456@c.us"},
        {u"", u""},
        {u"55123456789012345", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormataTelefone(c.input), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

TEST(ValidaCelular, WantsAMobileDigitAfterTheAreaCode) {
    EXPECT_TRUE(ValidaCelular(u"11987654321"));
    // The first digit after the two-digit area code decides, so 8 passes and 3 fails; a 55 prefix
    // is not stripped here.
    EXPECT_TRUE(ValidaCelular(u" 1187654321 "));
    EXPECT_FALSE(ValidaCelular(u"1133334444"));
    EXPECT_FALSE(ValidaCelular(u"5511987654321"));
    EXPECT_FALSE(ValidaCelular(u"987654321"));
    EXPECT_FALSE(ValidaCelular(u""));
}

TEST(PhoneDigits, RetiraZeroAndDigitExtraction) {
    EXPECT_EQ(RetiraZero(u" 011987654321"), u"11987654321");
    EXPECT_EQ(RetiraZero(u"0011"), u"011");
    EXPECT_EQ(removeString(u"(11) 9.8765-4321 ramal"), u"11987654321");
    EXPECT_EQ(DeixaSoNumero(u"abc"), u"");
}

TEST(PrimeiroNome, TakesTheTextBeforeTheFirstBlank) {
    EXPECT_EQ(PrimeiroNome(u"JOSE DA SILVA"), u"JOSE");
    EXPECT_EQ(PrimeiroNome(u"JOSE"), u"JOSE");
    EXPECT_EQ(PrimeiroNome(u" JOSE"), u"");
}

TEST(FindReplace, ReplacesEveryOccurrenceOnceWithoutRescanning) {
    QStringList lines{u"$$PRIM_NOME! Oi $$PRIM_NOME"_qs, u"$$PRIM_"_qs, u"NOME"_qs};
    FindReplace(u"$$PRIM_NOME"_qs, u"Ana"_qs, lines);
    EXPECT_EQ(lines, (QStringList{u"Ana! Oi Ana"_qs, u"$$PRIM_"_qs, u"NOME"_qs}));

    QStringList again{u"[nomemp]"_qs};
    // The replacement is not searched again, so a replacement containing the pattern cannot
    // repeat, and a pattern split across two lines is not matched.
    FindReplace(u"[nomemp]"_qs, u"[nomemp][nomemp]"_qs, again);
    EXPECT_EQ(again.first(), u"[nomemp][nomemp]");
}

TEST(RemoveAcento, BestFitForAccentsAndTypographicMarks) {
    struct Case {
        QString in;
        QString out;
    };
    const QList<Case> cases{
        {u"Parabéns, João! Ação à vovó"_qs, u"Parabens, Joao! Acao a vovo"_qs},
        {u"1ª vez, 2º lugar"_qs, u"1a vez, 2o lugar"_qs},
        {u"“Oi” ‘ali’"_qs, u"\"Oi\" 'ali'"_qs},
        {u"10–12 — já…"_qs, u"10-12 - ja..."_qs},
        {u"ß€😀 ok"_qs, u"??? ok"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveAcento(c.in), c.out) << c.in.toStdString();
}
