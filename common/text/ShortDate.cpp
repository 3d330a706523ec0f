/*
 * Parses and formats the day-first short date. Both parse overloads feed one template, so text and
 * raw bytes follow the same rules. Bytes are read as unsigned, so values above 0x7F never pass as
 * blanks or digits.
 */
#include "common/text/ShortDate.h"

namespace {

bool isBlank(char16_t c) {
    return c <= u' ';
}

template <typename Char> QDate parseChars(const Char* s, qsizetype n, int referenceYear) {
    qsizetype i = 0;
    while (i < n && isBlank(char16_t(s[i])))
        ++i;
    while (n > i && isBlank(char16_t(s[n - 1])))
        --n;

    int values[3] = {0, 0, 0};
    int digitCounts[3] = {0, 0, 0};
    int parts = 0;
    while (parts < 3) {
        int value = 0;
        int digits = 0;
        // A part stops after four digits, so a fifth digit then fails the "/" check: "123456" is
        // rejected.
        while (i < n && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0)
            return {};
        values[parts] = value;
        digitCounts[parts] = digits;
        ++parts;
        if (i == n)
            break;
        if (s[i] != '/')
            return {};
        ++i;
    }
    if (i != n || parts < 2)
        return {};

    int year = referenceYear;
    if (parts == 3) {
        year = values[2];
        // A one- or two-digit year falls in the hundred years that start fifty years before the
        // reference year. With 2024, 24 becomes 2024 and 80 becomes 1980. Three or four digits are
        // taken as written.
        if (digitCounts[2] <= 2) {
            const int windowStart = referenceYear - 50;
            year += windowStart / 100 * 100;
            if (year < windowStart)
                year += 100;
        }
    }
    if (year < 1)
        return {};
    return QDate(year, values[1], values[0]); // invalid when day or month is out of range
}

} // namespace

namespace ShortDate {

QDate parse(QStringView text, int referenceYear) {
    return parseChars(text.utf16(), text.size(), referenceYear);
}

QDate parse(QByteArrayView text, int referenceYear) {
    return parseChars(reinterpret_cast<const unsigned char*>(text.data()), text.size(), referenceYear);
}

QString formatDdMmYy(const QDate& date) {
    const int yy = date.year() % 100;
    QString out(8, Qt::Uninitialized);
    QChar* p = out.data();
    auto put2 = [&p](int v) {
        *p++ = QChar(u'0' + v / 10);
        *p++ = QChar(u'0' + v % 10);
    };
    put2(date.day());
    *p++ = u'/';
    put2(date.month());
    *p++ = u'/';
    put2(yy < 0 ? -yy : yy);
    return out;
}

int textOrderKey(const QDate& date) {
    // 05/03/24 gives 50324 and 12/01/20 gives 120120, which is the same order as their texts.
    return date.day() * 10000 + date.month() * 100 + (date.year() % 100);
}

} // namespace ShortDate
