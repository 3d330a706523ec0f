#include "relay/engine/JsText.h"

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Characters that may not stand as they are inside a double-quoted script string. A well-formed
// surrogate pair is let through by the callers before this test.
bool needsEscape(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'\\' || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF);
}

constexpr char16_t kHex[] = u"0123456789abcdef";

void appendUnicodeEscape(QString& out, char16_t c) {
    const char16_t escape[6] = {
        u'\\', u'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    out.append(reinterpret_cast<const QChar*>(escape), 6);
}

// The two-character JSON escape of `c`, or nothing for a character that takes the \u form.
const char16_t* shortEscape(char16_t c) {
    switch (c) {
    case u'"':
        return u"\\\"";
    case u'\\':
        return u"\\\\";
    case u'\n':
        return u"\\n";
    case u'\r':
        return u"\\r";
    case u'\t':
        return u"\\t";
    case u'\b':
        return u"\\b";
    case u'\f':
        return u"\\f";
    default:
        return nullptr;
    }
}

// The JSON escape of one character that needsEscape() picked out.
void appendJsonEscape(QString& out, char16_t c) {
    if (const char16_t* escape = shortEscape(c))
        out.append(QStringView(escape, 2));
    else
        appendUnicodeEscape(out, c);
}

qsizetype jsonEscapeLength(char16_t c) {
    return shortEscape(c) ? 2 : 6;
}

// Walks `text` and calls onPlain(run) for stretches that stay as they are and onSpecial(index) for
// each character that needs treatment; pairs of surrogates count as plain.
template <class Plain, class Special> void walk(QStringView text, Plain&& onPlain, Special&& onSpecial) {
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = data[i];
        if (!needsEscape(c)) {
            ++i;
            continue;
        }
        if (isHighSurrogate(c) && i + 1 < size && isLowSurrogate(data[i + 1])) {
            i += 2;
            continue;
        }
        if (i > runStart)
            onPlain(text.sliced(runStart, i - runStart));
        i = onSpecial(i);
        runStart = i;
    }
    if (size > runStart)
        onPlain(text.sliced(runStart, size - runStart));
}

} // namespace

QString EscapeJSText(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8 + 8);
    walk(
        text, [&](QStringView run) { out.append(run); },
        [&](qsizetype i) -> qsizetype {
            const char16_t c = text[i].unicode();
            if (c == u'\r') {
                if (i + 1 < text.size() && text[i + 1] == u'\n') {
                    out.append(u"\\n");
                    return i + 2;
                }
                return i + 1; // a lone CR is dropped
            }
            if (c == u'\n')
                out.append(u"<br>");
            else
                appendJsonEscape(out, c);
            return i + 1;
        });
    return out;
}

QString prepareFreeText(QStringView text) {
    // The ends are trimmed as if the old escaping had run first: a CR LF or an LF at an end had
    // already become visible text and stays, every other character at or below the space goes.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const char16_t c = text[start].unicode();
        if (c > u' ' || c == u'\n' || (c == u'\r' && start + 1 < end && text[start + 1] == u'\n'))
            break;
        ++start;
    }
    while (end > start) {
        const char16_t c = text[end - 1].unicode();
        if (c > u' ' || c == u'\n')
            break;
        --end;
    }
    return EscapeJSText(text.sliced(start, end - start));
}

void appendJsStringContent(QString& out, QStringView text, bool dropLineBreaks) {
    walk(
        text, [&](QStringView run) { out.append(run); },
        [&](qsizetype i) -> qsizetype {
            const char16_t c = text[i].unicode();
            if (!(dropLineBreaks && (c == u'\r' || c == u'\n')))
                appendJsonEscape(out, c);
            return i + 1;
        });
}

qsizetype jsStringContentLength(QStringView text, bool dropLineBreaks) {
    qsizetype length = 0;
    walk(
        text, [&](QStringView run) { length += run.size(); },
        [&](qsizetype i) -> qsizetype {
            const char16_t c = text[i].unicode();
            if (!(dropLineBreaks && (c == u'\r' || c == u'\n')))
                length += jsonEscapeLength(c);
            return i + 1;
        });
    return length;
}

QString jsStringContent(QStringView text) {
    QString out;
    out.reserve(jsStringContentLength(text));
    appendJsStringContent(out, text);
    return out;
}
