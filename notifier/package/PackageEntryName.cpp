/*
 * Checks a relay package entry name against each refused form in turn and returns the first reason
 * found, or empty text when none applies.
 */
#include "notifier/package/PackageEntryName.h"

namespace {

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

QString refusedEntryName(QStringView name) {
    if (name.isEmpty())
        return QStringLiteral("empty name");
    if (isSeparator(name.front()))
        return QStringLiteral("absolute name");
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        return QStringLiteral("drive letter");
    if (name.contains(u'\0'))
        return QStringLiteral("null character");
    qsizetype start = 0;
    // start <= size also compares the last element. For example, "a/.." gives the elements "a" and
    // "..", and the second is refused.
    while (start <= name.size()) {
        qsizetype end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (name.sliced(start, end - start) == u"..")
            return QStringLiteral("\"..\" element");
        start = end + 1;
    }
    return {};
}
