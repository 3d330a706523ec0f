#include "relay/engine/TWhatsEngineAdjusteNumber.h"

#include "common/platform/Clock.h"
#include "common/platform/UserError.h"

#include <algorithm>

namespace {

QString contactSuffix() {
    return QStringLiteral("@c.us");
}
QString groupSuffix() {
    return QStringLiteral("@g.us");
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Ids end up inside the page's script calls without escaping, so an id must not be able to end
// the string it stands in.
bool fitsInScriptString(const QString& id) {
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) {
        return c == u'"' || c == u'\'' || c == u'\\' || c == u'`' || c.unicode() < 0x20 ||
               c.unicode() == 0x7F || c.unicode() == 0x2028 || c.unicode() == 0x2029;
    });
}

// Fills the "0" positions of `mask` with the characters of `value` in turn; the mask's other
// characters are put in between. The layout ends where `value` does.
QString layout(QStringView value, QStringView mask) {
    QString out;
    qsizetype next = 0;
    for (const QChar m : mask) {
        if (next >= value.size())
            break;
        out += m == u'0' ? value[next++] : m;
    }
    return out;
}

} // namespace

TWhatsEngineAdjusteNumber::TWhatsEngineAdjusteNumber(Clock& clock)
    : m_clock(clock) {}

void TWhatsEngineAdjusteNumber::Assign(const TWhatsEngineAdjusteNumber& other) {
    m_autoAdjust = other.m_autoAdjust;
    m_lengthDDI = other.m_lengthDDI;
    m_lengthDDD = other.m_lengthDDD;
    m_lengthPhone = other.m_lengthPhone;
    m_allowOneDigitMore = other.m_allowOneDigitMore;
    m_ddiDefault = other.m_ddiDefault;
}

QString TWhatsEngineAdjusteNumber::FormatIn(const QString& PNum) {
    QString result = PNum;
    if (m_autoAdjust) {
        QString digits;
        std::copy_if(PNum.cbegin(), PNum.cend(), std::back_inserter(digits), isAsciiDigit);
        const qsizetype count = digits.size();
        const int national = m_lengthDDD + m_lengthPhone;
        const int extra = m_allowOneDigitMore ? 1 : 0;
        if (count < national) {
            result.clear();
        } else if (count <= national + extra) {
            const QString ddi = QString::number(m_ddiDefault);
            // The digits carry the country code only when a whole national number still follows
            // it; a number whose area code happens to equal the country code must get it too.
            const bool carriesDDI = digits.left(m_lengthDDI) == ddi && count - m_lengthDDI >= national;
            result = (carriesDDI ? digits : ddi + digits) + contactSuffix();
        }
    }
    if (result.isEmpty() || !fitsInScriptString(result))
        throw UserError(u"Número inválido"_qs);
    recordLast(result);
    return result;
}

void TWhatsEngineAdjusteNumber::recordLast(const QString& id) {
    m_lastAdjuste = id;
    m_lastNumberFormat = id;
    m_lastAdjustDt = m_clock.now();
    m_lastDDI.clear();
    m_lastDDD.clear();
    m_lastNumber.clear();

    const QStringView number =
        QStringView(id).chopped(id.endsWith(contactSuffix()) ? contactSuffix().size() : 0);
    if (id.contains(groupSuffix())) {
        m_lastType = TTypeNumber::TypGroup;
    } else if (id.endsWith(contactSuffix()) && !number.isEmpty() &&
               std::all_of(number.cbegin(), number.cend(), isAsciiDigit)) {
        m_lastType = TTypeNumber::TypContact;
        // The parts are only known for home numbers laid out as configured; a foreign id stays whole.
        const int whole = m_lengthDDI + m_lengthDDD + m_lengthPhone;
        const int extra = m_allowOneDigitMore ? 1 : 0;
        if (number.size() >= whole && number.size() <= whole + extra &&
            number.startsWith(QString::number(m_ddiDefault))) {
            m_lastDDI = number.left(m_lengthDDI).toString();
            m_lastDDD = number.sliced(m_lengthDDI, m_lengthDDD).toString();
            m_lastNumber = number.sliced(m_lengthDDI + m_lengthDDD).toString();
            m_lastNumberFormat = FormatOut(number.toString());
        }
    } else {
        m_lastType = TTypeNumber::TypUndefined;
    }
}

QString TWhatsEngineAdjusteNumber::FormatOut(const QString& PNum) const {
    if (PNum.isEmpty())
        return {};
    const QString ddi = PNum.left(m_lengthDDI);
    const QString ddd = PNum.mid(m_lengthDDI, m_lengthDDD);
    const QString rest = PNum.mid(m_lengthDDI + m_lengthDDD);
    const QStringView mask = rest.size() > 8 ? u"0.0000-0000" : u"0000-0000";
    return u'+' + ddi + u" ("_qs + ddd + u") "_qs + layout(rest, mask);
}
