/*
 * Helpers for the system's pipe-separated lines, phone numbers and message text. Trimming treats
 * every character up to U+0020 as a blank. Most helpers build on trimBlanks or DeixaSoNumero, so
 * their results follow those rules.
 */
#include "common/text/TextRoutines.h"

#include "common/text/ShortDate.h"

#include <QDate>

QStringView trimmedBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= u' ')
        ++start;
    while (end > start && text[end - 1].unicode() <= u' ')
        --end;
    return text.sliced(start, end - start);
}

QString trimBlanks(QStringView text) {
    return trimmedBlanks(text).toString();
}

QString ValidaData(QStringView line) {
    QString field = trimBlanks(line);
    // Only the text before the first "|" counts as the date, so " 05/03/24 | x" gives "05/03/24".
    // Text that is not a date gives an empty string.
    const qsizetype bar = field.indexOf(u'|');
    if (bar >= 0)
        field = trimBlanks(QStringView(field).left(bar));
    // The year only matters for the d/m form, which is valid in any year but 29/02.
    if (!ShortDate::parse(field, 2000).isValid())
        return {};
    return field;
}

QString MontaValor(QStringView line, qsizetype& position) {
    if (position < 0)
        position = 0;
    const qsizetype start = position;
    qsizetype i = start;
    // A field ends at "|" or at any control character, and position moves past that character.
    // Repeated calls over "a|b" give "a" and "b", then "" with position left at the end.
    while (i < line.size() && line[i] != u'|' && line[i].unicode() >= 32)
        ++i;
    const QString field = line.sliced(start, i - start).toString();
    position = i < line.size() ? i + 1 : i;
    return field;
}

QString DeixaSoNumero(QStringView text) {
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

QString removeString(QStringView text) {
    return DeixaSoNumero(text);
}

QString RetiraZero(QStringView phone) {
    QString out = trimBlanks(phone);
    // Only one leading zero is removed: "011" becomes "11".
    if (out.startsWith(u'0'))
        out.remove(0, 1);
    return out;
}

bool ValidaCelular(QStringView phone) {
    const QString p = trimBlanks(phone);
    if (p.size() < 10)
        return false;
    return p[2] >= u'6' && p[2] <= u'9';
}

QString FormataTelefone(QStringView phone) {
    QString n = DeixaSoNumero(phone);
    // Trace: "+55 (11) 98765-4321" gives the digits 5511987654321, then 11987654321 (eleven
    // digits), then "1187654321". A number starting with 595 is returned whole with "@c.us"
    // appended.
    if (n.startsWith(u"595"))
        return n + u"@c.us";
    if (n.startsWith(u"55"))
        n = n.mid(2, 12);
    switch (n.size()) {
    case 11:
        return n.left(2) + n.right(8);
    case 10:
        return n;
    case 9:
        return n.mid(1);
    default:
        return {};
    }
}

QString PrimeiroNome(QStringView name) {
    const qsizetype blank = name.indexOf(u' ');
    // A leading blank gives an empty first name.
    return (blank >= 0 ? name.left(blank) : name).toString();
}

void FindReplace(const QString& placeholder, const QString& replacement, QStringList& lines) {
    if (placeholder.isEmpty())
        return;
    for (QString& line : lines)
        line.replace(placeholder, replacement);
}

namespace {

// Characters that neither are ASCII nor decompose into ASCII, and their best-fit form.
struct BestFit {
    char16_t from;
    const char* to;
};
constexpr BestFit kBestFit[] = {
    {u'ª', "a"}, {u'º', "o"}, {u'“', "\""}, {u'”', "\""},  {u'‘', "'"},
    {u'’', "'"}, {u'–', "-"}, {u'—', "-"},  {u'…', "..."},
};

const char* bestFit(QChar c) {
    for (const BestFit& entry : kBestFit) {
        if (entry.from == c.unicode())
            return entry.to;
    }
    return nullptr;
}

} // namespace

QString RemoveAcento(const QString& S) {
    // Decomposition splits "ç" into "c" and a non-spacing mark, which is then dropped, so "Ação"
    // becomes "Acao".
    const QString decomposed = S.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed[i];
        if (c.unicode() < 128) {
            out += c;
        } else if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        } else if (const char* plain = bestFit(c)) {
            out += QLatin1StringView(plain);
        } else {
            // A surrogate pair is one character, so it gives a single "?".
            out += u'?';
            if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate())
                ++i;
        }
    }
    return out;
}
