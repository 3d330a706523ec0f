/*
 * Parses a JSON text by recursive descent into JsonNode trees whose object members keep the order
 * and the repeats of the text. parseOrderedJson builds one Reader over the text and asks it for a
 * document. The Reader moves a single position forward through the text. parseValue picks the
 * object, array, string, number or literal reader from the first character, and the object and
 * array readers call parseValue again with the depth raised by one. The first failure sets the
 * error text and every reader returns false up the chain, so the caller gets either a whole value
 * or nothing.
 */
#include "notifier/channels/OrderedJson.h"

namespace {

// Deeper answers are no answers of the provider; the limit keeps the recursion small.
constexpr int kMaxDepth = 200;

// Holds only a view of the text, so the text must outlive the Reader; one Reader reads one
// document.
class Reader {
public:
    explicit Reader(QStringView text)
        : m_text(text) {}

    // Reads one value, and after it allows nothing but blanks: "[1] x" fails at the x, while "  7
    // " yields the number 7.
    std::optional<JsonNode> document() {
        JsonNode value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipBlanks();
        if (m_pos != m_text.size()) {
            fail(QStringLiteral(u"texto após o fim do valor"));
            return std::nullopt;
        }
        return value;
    }

    QString error() const { return m_error; }

private:
    // Only the first failure is recorded, because readers unwinding the recursion may call fail
    // again. The position is shown counting from 1, so a fault at index 0 reads as position 1.
    // Always returns false, so callers can return it directly.
    bool fail(const QString& what) {
        if (m_error.isEmpty())
            m_error = QStringLiteral(u"JSON inválido na posição %1: %2").arg(m_pos + 1).arg(what);
        return false;
    }

    // Only the four JSON blanks are skipped; any other whitespace, such as a no-break space, stops
    // here and then fails as an unexpected value.
    void skipBlanks() {
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
                return;
            ++m_pos;
        }
    }

    // Skips blanks first, so callers can expect a punctuation mark after any amount of layout; on
    // a miss the position stays on the first non-blank.
    bool take(char16_t c) {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Matches the word at the current position without looking at what follows, so "truex" is
    // taken as true and the x then fails as text after the value or as a missing separator.
    bool literal(QStringView word) {
        if (m_text.sliced(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    // depth counts the enclosing arrays and objects: the top value is at depth 0, and a value at
    // depth 201 is refused before the recursion goes deeper.
    bool parseValue(JsonNode& out, int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral(u"aninhamento profundo demais"));
        skipBlanks();
        if (m_pos >= m_text.size())
            return fail(QStringLiteral(u"fim inesperado do texto"));
        const char16_t c = m_text[m_pos].unicode();
        if (c == u'{')
            return parseObject(out, depth);
        if (c == u'[')
            return parseArray(out, depth);
        if (c == u'"') {
            out.kind = JsonNode::Kind::String;
            return parseString(out.text);
        }
        if (c == u'-' || (c >= u'0' && c <= u'9')) {
            out.kind = JsonNode::Kind::Number;
            return parseNumber(out.text);
        }
        // When either word matched, its first character tells which one it was.
        if (literal(u"true") || literal(u"false")) {
            out.kind = JsonNode::Kind::Bool;
            out.text = c == u't' ? QStringLiteral("true") : QStringLiteral("false");
            return true;
        }
        if (literal(u"null")) {
            out.kind = JsonNode::Kind::Null;
            return true;
        }
        return fail(QStringLiteral(u"valor esperado"));
    }

    // Entered on the '{'. An empty object is accepted at once; otherwise each member must start
    // with a quoted name, and members are appended in text order, duplicates included.
    bool parseObject(JsonNode& out, int depth) {
        out.kind = JsonNode::Kind::Object;
        ++m_pos;
        if (take(u'}'))
            return true;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != u'"')
                return fail(QStringLiteral(u"nome de membro esperado"));
            JsonMember member;
            if (!parseString(member.name))
                return false;
            if (!take(u':'))
                return fail(QStringLiteral(u"':' esperado"));
            if (!parseValue(member.value, depth + 1))
                return false;
            out.members.push_back(std::move(member));
            if (take(u'}'))
                return true;
            if (!take(u','))
                return fail(QStringLiteral(u"',' ou '}' esperado"));
        }
    }

    // Entered on the '['. A comma followed directly by ']' fails, because after a comma the next
    // item must be a value.
    bool parseArray(JsonNode& out, int depth) {
        out.kind = JsonNode::Kind::Array;
        ++m_pos;
        if (take(u']'))
            return true;
        for (;;) {
            JsonNode item;
            if (!parseValue(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            if (take(u']'))
                return true;
            if (!take(u','))
                return fail(QStringLiteral(u"',' ou ']' esperado"));
        }
    }

    static int hexValue(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Entered on the opening quote. Unescaped control characters below 0x20 fail, and a backslash
    // at the very end of the text falls through to the missing-quote failure.
    bool parseString(QString& out) {
        ++m_pos;
        out.clear();
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos++].unicode();
            if (c == u'"')
                return true;
            if (c < 0x20)
                return fail(QStringLiteral(u"caractere de controle num texto"));
            if (c != u'\\') {
                out += QChar(c);
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            const char16_t e = m_text[m_pos++].unicode();
            switch (e) {
            case u'"':
                out += u'"';
                break;
            case u'\\':
                out += u'\\';
                break;
            case u'/':
                out += u'/';
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u': {
                if (m_pos + 4 > m_text.size())
                    return fail(QStringLiteral(u"escape \\u incompleto"));
                int code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int digit = hexValue(m_text[m_pos++].unicode());
                    if (digit < 0)
                        return fail(QStringLiteral(u"escape \\u inválido"));
                    code = code * 16 + digit;
                }
                out += QChar(char16_t(code));
                break;
            }
            default:
                return fail(QStringLiteral(u"escape inválido"));
            }
        }
        return fail(QStringLiteral(u"texto sem aspas finais"));
    }

    bool digits() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9')
            ++m_pos;
        return m_pos > start;
    }

    // Follows the JSON number grammar and keeps the number as written. A leading zero takes no
    // further integer digits, so "012" reads as 0 and then fails on the 1; "-1.5e+3" is kept as
    // that exact text.
    bool parseNumber(QString& out) {
        const qsizetype start = m_pos;
        if (m_text[m_pos] == u'-')
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u'0')
            ++m_pos;
        else if (!digits())
            return fail(QStringLiteral(u"número inválido"));
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            ++m_pos;
            if (!digits())
                return fail(QStringLiteral(u"número inválido"));
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == u'+' || m_text[m_pos] == u'-'))
                ++m_pos;
            if (!digits())
                return fail(QStringLiteral(u"número inválido"));
        }
        out = m_text.sliced(start, m_pos - start).toString();
        return true;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

// error is written only on failure, and only when it is given.
std::optional<JsonNode> parseOrderedJson(QStringView text, QString* error) {
    Reader reader(text);
    std::optional<JsonNode> value = reader.document();
    if (!value && error)
        *error = reader.error();
    return value;
}
