/*
 * Normalises phone numbers as digits. withCountryCode adds 55 to ten- or eleven-digit input, and
 * partsOf splits a 12- or 13-digit number that starts with 55 into area code and subscriber. The
 * public functions decide from the subscriber's length whether the number is a mobile, and
 * matchKey keeps only the last eight subscriber digits, so both mobile forms reach one key.
 */
#include "common/history/PhoneForms.h"

namespace PhoneForms {

namespace {

// Area code and subscriber number of a Brazilian number with its country code, or empty views.
struct Parts {
    QStringView area;
    QStringView subscriber;
};

Parts partsOf(QStringView full) {
    // Any other shape yields empty views, which callers read as not Brazilian.
    if (!full.startsWith(u"55") || (full.size() != 12 && full.size() != 13))
        return {};
    return {full.sliced(2, 2), full.sliced(4)};
}

bool isMobileSubscriber(QStringView subscriber) {
    // Eight digits count whatever they start with; nine must start with 9.
    return subscriber.size() == 8 || (subscriber.size() == 9 && subscriber.front() == u'9');
}

QStringView userPart(QStringView numberOrId) {
    const qsizetype at = numberOrId.indexOf(u'@');
    // For a WhatsApp id this keeps the part before "@"; text without "@" passes whole.
    return at >= 0 ? numberOrId.first(at) : numberOrId;
}

} // namespace

QString digitsOf(QStringView text) {
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

QString withCountryCode(QStringView number) {
    const QString digits = digitsOf(number);
    // "(11) 98765-4321" has eleven digits and becomes "5511987654321"; twelve or more digits are
    // kept as they are.
    if (digits.size() == 10 || digits.size() == 11)
        return QStringLiteral("55") + digits;
    return digits;
}

bool isBrazilianMobile(QStringView number) {
    const QString full = withCountryCode(number);
    const Parts parts = partsOf(full);
    return !parts.area.isEmpty() && isMobileSubscriber(parts.subscriber);
}

QStringList accountForms(QStringView number) {
    const QString full = withCountryCode(number);
    const Parts parts = partsOf(full);
    if (parts.area.isEmpty() || !isMobileSubscriber(parts.subscriber))
        return full.isEmpty() ? QStringList() : QStringList{full};
    QString other = QStringLiteral("55") + parts.area;
    // "987654321" yields "5511" + "87654321"; "87654321" yields "5511" + "987654321".
    if (parts.subscriber.size() == 9)
        other += parts.subscriber.sliced(1);
    else
        other += u'9' + parts.subscriber.toString();
    return {full, other};
}

QString matchKey(QStringView numberOrId) {
    const QString full = withCountryCode(userPart(numberOrId));
    const Parts parts = partsOf(full);
    if (parts.area.isEmpty() || !isMobileSubscriber(parts.subscriber))
        return full;
    // Both subscriber forms share their last eight digits, so both give "551187654321".
    return QStringLiteral("55") + parts.area + parts.subscriber.last(8);
}

} // namespace PhoneForms
