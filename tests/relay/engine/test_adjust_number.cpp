/*
 * Checks how TWhatsEngineAdjusteNumber turns typed phone numbers into chat ids and back into
 * display text. Each test builds the adjuster on a manual clock, so the time of the last good
 * adjustment can be compared exactly. The cases cover the default settings, the record kept of the
 * last adjustment, the switch that turns adjustment off, other configured lengths together with
 * Assign, and FormatOut.
 */
#include "relay/engine/TWhatsEngineAdjusteNumber.h"

#include "ManualClock.h"

#include "common/platform/UserError.h"

#include <gtest/gtest.h>

#include <optional>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The message of the UserError raised for a refused number.
const QString kInvalid = u"Número inválido"_qs;

// The outcome of FormatIn: the id, or the error's text.
QString adjusted(TWhatsEngineAdjusteNumber& adjuster, const QString& number) {
    // Folding the thrown error into the returned text lets one table hold both outcomes.
    try {
        return adjuster.FormatIn(number);
    } catch (const UserError& e) {
        return u"error: "_qs + e.text();
    }
}

class AdjustNumberTest : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    TWhatsEngineAdjusteNumber adjuster{clock}; // created with the relay's settings
};

TEST_F(AdjustNumberTest, FormatInWithTheRelaySettings) {
    // In this table, ten- and eleven-digit inputs gain "55" in front and "@c.us" at the end.
    // Twelve-digit inputs that already start with 55, and texts written with a plus sign, come
    // back as given.
    const struct {
        QString input;
        QString result;
    } cases[] = {
        {u"1123456789"_qs, u"551123456789@c.us"_qs},
        {u"(11) 92345-6789"_qs, u"5511923456789@c.us"_qs},
        // Area code 55 is a real one: such a number still gets the country code.
        {u"5523456789"_qs, u"555523456789@c.us"_qs},
        {u"(55) 99876-5432"_qs, u"5555998765432@c.us"_qs},
        {u"551123456789"_qs, u"551123456789"_qs},
        {u"+55 (11) 92345-6789"_qs, u"+55 (11) 92345-6789"_qs},
        {u"551123456789@c.us"_qs, u"551123456789@c.us"_qs},
        {u"595981123456@c.us"_qs, u"595981123456@c.us"_qs},
        {u"551123456789-1234567890@g.us"_qs, u"551123456789-1234567890@g.us"_qs},
        {u"123456789"_qs, u"error: "_qs + kInvalid},
        {QString(), u"error: "_qs + kInvalid},
        {u"status@broadcast"_qs, u"error: "_qs + kInvalid},
        // Ids go into the page's script unescaped: nothing that could end its string passes.
        {u"5511923456789\");alert(1);//@c.us"_qs, u"error: "_qs + kInvalid},
        {u"5511923456789@c.us'"_qs, u"error: "_qs + kInvalid},
        {u"5511923456789@c.us\n"_qs, u"error: "_qs + kInvalid},
    };
    // The streamed input names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(adjusted(adjuster, c.input), c.result) << c.input.toStdString();
}

TEST_F(AdjustNumberTest, TheLastAdjustmentRecordsKindPartsAndDisplayForm) {
    const struct {
        QString input;
        TTypeNumber type;
        QString ddi, ddd, number, display;
    } cases[] = {
        {u"1123456789"_qs, TTypeNumber::TypContact, u"55"_qs, u"11"_qs, u"23456789"_qs,
         u"+55 (11) 2345-6789"_qs},
        {u"11923456789"_qs, TTypeNumber::TypContact, u"55"_qs, u"11"_qs, u"923456789"_qs,
         u"+55 (11) 9.2345-6789"_qs},
        {u"595981123456@c.us"_qs, TTypeNumber::TypContact, {}, {}, {}, u"595981123456@c.us"_qs},
        {u"551123456789-1234567890@g.us"_qs,
         TTypeNumber::TypGroup,
         {},
         {},
         {},
         u"551123456789-1234567890@g.us"_qs},
        {u"551123456789"_qs, TTypeNumber::TypUndefined, {}, {}, {}, u"551123456789"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Moving the clock every round shows that each accepted number renews LastAdjustDt.
        clock.advance(1000);
        const QString id = adjuster.FormatIn(c.input);
        EXPECT_EQ(adjuster.LastAdjuste(), id);
        EXPECT_EQ(adjuster.LastType(), c.type);
        EXPECT_EQ(adjuster.LastDDI(), c.ddi);
        EXPECT_EQ(adjuster.LastDDD(), c.ddd);
        EXPECT_EQ(adjuster.LastNumber(), c.number);
        EXPECT_EQ(adjuster.LastNumberFormat(), c.display);
        EXPECT_EQ(adjuster.LastAdjustDt(), clock.now());
    }

    // A refused number leaves the record of the last good one.
    const QDateTime lastGood = clock.now();
    clock.advance(1000);
    // Three digits are refused under the default settings.
    EXPECT_THROW(adjuster.FormatIn(u"123"_qs), UserError);
    EXPECT_EQ(adjuster.LastAdjuste(), u"551123456789"_qs);
    EXPECT_EQ(adjuster.LastAdjustDt(), lastGood);
}

TEST_F(AdjustNumberTest, WithoutAutomaticAdjustmentOnlyEmptyAndUnsafeTextsAreRefused) {
    // With adjustment off, any non-empty text without unsafe characters passes as given, even two
    // digits.
    adjuster.setAutoAdjust(false);
    EXPECT_EQ(adjusted(adjuster, u"1123456789"_qs), u"1123456789"_qs);
    EXPECT_EQ(adjuster.LastType(), TTypeNumber::TypUndefined);
    EXPECT_EQ(adjusted(adjuster, u"12"_qs), u"12"_qs);
    EXPECT_EQ(adjusted(adjuster, QString()), u"error: "_qs + kInvalid);
    EXPECT_EQ(adjusted(adjuster, u"1\"2"_qs), u"error: "_qs + kInvalid);
}

TEST_F(AdjustNumberTest, OtherLayoutsFollowTheConfiguredLengths) {
    // A country with a one-digit code, three-digit area codes and seven-digit numbers.
    adjuster.setLengthDDI(1);
    adjuster.setLengthDDD(3);
    adjuster.setLengthPhone(7);
    adjuster.setDDIDefault(1);
    // "(212) 555-1234" has 10 digits, 3 for the area and 7 for the number, so the default country
    // 1 is put in front.
    EXPECT_EQ(adjusted(adjuster, u"(212) 555-1234"_qs), u"12125551234@c.us"_qs);
    // The eleven-digit form that already starts with the country code is accepted while
    // AllowOneDigitMore is on.
    EXPECT_EQ(adjusted(adjuster, u"1 212 555 1234"_qs), u"12125551234@c.us"_qs);

    adjuster.setAllowOneDigitMore(false);
    EXPECT_EQ(adjusted(adjuster, u"1 212 555 1234"_qs), u"1 212 555 1234"_qs);
    // Nine digits fall short of the 3 + 7 that are needed, so the number is refused.
    EXPECT_EQ(adjusted(adjuster, u"212555123"_qs), u"error: "_qs + kInvalid);

    TWhatsEngineAdjusteNumber copy(clock);
    // Assign carries over the layout settings: the copy, built with the defaults, now formats like
    // the reconfigured original.
    copy.Assign(adjuster);
    EXPECT_EQ(adjusted(copy, u"2125551234"_qs), u"12125551234@c.us"_qs);
}

TEST_F(AdjustNumberTest, FormatOutLaysOutCountryAreaAndSubscriber) {
    // A leading 55 and the next two digits become country and area, and a nine-digit subscriber
    // gets a dot after its first digit. A short remainder is shown as it is, and "@c.us" is
    // dropped.
    const std::pair<QString, QString> cases[] = {
        {u"5511923456789"_qs, u"+55 (11) 9.2345-6789"_qs},
        {u"551123456789"_qs, u"+55 (11) 2345-6789"_qs},
        {u"5511923456789@c.us"_qs, u"+55 (11) 9.2345-6789"_qs},
        {u"5511234"_qs, u"+55 (11) 234"_qs},
        {QString(), QString()},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(adjuster.FormatOut(input), output) << input.toStdString();
}

} // namespace
