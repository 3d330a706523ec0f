#include "notifier/channels/StoredPassword.h"

#include "common/platform/UserError.h"
#include "notifier/channels/PasswordAlphabets.h"

#include <array>
#include <string_view>

namespace {

using Partners = std::array<char16_t, 256>;

constexpr void pair(Partners& table, std::u16string_view a, std::u16string_view b) {
    for (size_t i = 0; i < a.size(); ++i) {
        table[a[i]] = b[i];
        table[b[i]] = a[i];
    }
}

// Partner of every code 0..255, or 0 where the code is in no alphabet.
constexpr Partners buildPartners() {
    Partners table{};
    pair(table, PasswordAlphabets::kPlain1, PasswordAlphabets::kScrambled1);
    pair(table, PasswordAlphabets::kPlain2, PasswordAlphabets::kScrambled2);
    return table;
}

constexpr Partners kPartners = buildPartners();

constexpr int kPrefixLength = int(std::size(PasswordAlphabets::kPrefix)) - 1 + 2;
constexpr int kSuffixLength = 4 + int(std::size(PasswordAlphabets::kSuffix)) - 1;

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

// Blanks and control characters in the ANSI sense (codes up to 32); QString::trimmed would also
// take away no-break spaces, which are valid password characters.
QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString substitute(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < kPartners.size() && kPartners[code] != 0)
            out += QChar(kPartners[code]);
        else if (code >= 32 && code <= 255)
            out += c;
    }
    return out;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString Criptografar(const QString& wStri) {
    return substitute(trimBlanks(wStri));
}

QString StringToHex(const QString& S) {
    QString out;
    out.reserve(S.size() * 2);
    for (const QChar c : S)
        out += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString HexToString(const QString& H) {
    QString out;
    out.reserve(H.size() / 2);
    for (qsizetype i = 0; i + 1 < H.size(); i += 2) {
        const int high = hexDigit(H[i]);
        const int low = hexDigit(H[i + 1]);
        // The text may be a password typed in clear: the error names where, never what.
        if (high < 0 || low < 0)
            throw UserError(
                QStringLiteral(u"O par de dígitos na posição %1 não é um valor hexadecimal válido.")
                    .arg(i + 1));
        out += QChar(char16_t(high * 16 + low));
    }
    return out;
}

QString gravaSenha(const QString& senha, const QTime& now) {
    if (senha.isEmpty())
        return {};
    for (qsizetype i = 0; i < senha.size(); ++i) {
        const char16_t code = senha[i].unicode();
        if (code >= 32 && code <= 255)
            continue;
        // The text reaches the log: it names the character's place in the password, never the character.
        throw UserError(QStringLiteral(u"A senha contém um caractere que não pode ser gravado (posição %1). "
                                       u"Use somente letras, números e símbolos comuns do teclado.")
                            .arg(i + 1));
    }
    const QString framed = QString::fromUtf16(PasswordAlphabets::kPrefix) + twoDigits(now.second()) + senha +
                           twoDigits(now.hour()) + twoDigits(now.minute()) +
                           QString::fromUtf16(PasswordAlphabets::kSuffix);
    return StringToHex(Criptografar(framed));
}

QString leSenha(const QString& stored) {
    const QStringView value = trimBlanks(stored);
    if (value.isEmpty())
        return {};
    const QString scrambled = HexToString(value.toString());
    // Unscrambled without a trim first: a password whose first character scrambles to a blank would
    // otherwise lose that character.
    const QString unframed = substitute(QStringView(scrambled).mid(kPrefixLength));
    const QStringView password = trimBlanks(unframed);
    return password.left(qMax<qsizetype>(0, password.size() - kSuffixLength)).toString();
}
