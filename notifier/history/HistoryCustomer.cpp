#include "notifier/history/HistoryCustomer.h"

#include "common/history/PhoneForms.h"

#include <cstring>

namespace {

// Whether `needle` (lower case ASCII or UTF-8) occurs in `haystack` with ASCII letter case ignored.
bool containsIgnoringCase(QByteArrayView haystack, QByteArrayView needle) {
    if (needle.isEmpty())
        return true;
    const char first = needle.front();
    const char firstUpper = char(first >= 'a' && first <= 'z' ? first - 32 : first);
    const qsizetype last = haystack.size() - needle.size();
    for (qsizetype at = 0; at <= last; ++at) {
        const char c = haystack[at];
        if (c != first && c != firstUpper)
            continue;
        qsizetype i = 1;
        for (; i < needle.size(); ++i) {
            char h = haystack[at + i];
            if (h >= 'A' && h <= 'Z')
                h = char(h + 32);
            if (h != needle[i])
                break;
        }
        if (i == needle.size())
            return true;
    }
    return false;
}

} // namespace

bool HistoryCustomer::isEveryone() const {
    for (const QString& telefone : telefones) {
        if (!PhoneForms::digitsOf(telefone).isEmpty())
            return false;
    }
    return !email.contains(u'@');
}

CustomerFilter::CustomerFilter(const HistoryCustomer& customer)
    : m_everyone(customer.isEveryone()) {
    for (const QString& telefone : customer.telefones) {
        const QString key = PhoneForms::matchKey(telefone);
        if (key.isEmpty() || m_phoneKeys.contains(key))
            continue;
        m_phoneKeys.insert(key);
        m_digitNeedles.append(key.right(8).toLatin1());
    }
    if (customer.email.contains(u'@')) {
        m_email = customer.email.trimmed().toLower();
        m_emailNeedle = m_email.toUtf8();
    }
}

bool CustomerFilter::mayMatch(QByteArrayView line) const {
    if (m_everyone)
        return true;
    for (const QByteArray& needle : m_digitNeedles) {
        if (line.contains(needle))
            return true;
    }
    return !m_emailNeedle.isEmpty() && containsIgnoringCase(line, m_emailNeedle);
}

bool CustomerFilter::matches(const History::Record& record) const {
    if (m_everyone)
        return true;
    if (record.destino.contains(u'@'))
        return !m_email.isEmpty() && record.destino.compare(m_email, Qt::CaseInsensitive) == 0;
    return m_phoneKeys.contains(PhoneForms::matchKey(record.destino));
}

QList<QByteArray> CustomerFilter::needles() const {
    QList<QByteArray> all = m_digitNeedles;
    if (!m_emailNeedle.isEmpty())
        all.append(m_emailNeedle);
    return all;
}
