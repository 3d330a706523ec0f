/*
 * Parses a decimal int by hand. Leading characters at or below the space are skipped and one sign
 * is allowed; after that, digits must run to the very end of the text.
 */
#include "notifier/channels/Conversions.h"

#include "common/platform/UserError.h"

#include <limits>

int StrToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        // Accumulation stops once the value passes INT_MAX+1, so the qint64 cannot overflow and
        // the range check below rejects the result. INT_MAX+1 itself is still allowed so that
        // "-2147483648" parses.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            break;
    }
    const qint64 signedValue = negative ? -value : value;
    // For example, " -12" gives -12. "12 " fails because the trailing blank leaves i short of the
    // size, "" and "-" fail with no digit, and "2147483648" fails the range check.
    if (i != text.size() || i == firstDigit || signedValue > std::numeric_limits<int>::max() ||
        signedValue < std::numeric_limits<int>::min())
        throw UserError(QStringLiteral(u"'%1' não é um valor inteiro válido.").arg(text));
    return int(signedValue);
}
