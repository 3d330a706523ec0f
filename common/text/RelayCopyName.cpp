/*
 * Builds the relay's program file names from relayName. relayCopyName cuts the root off the folder
 * and appends the first folder below it. For example, "C:\Abc\Notif\" gives relayName + "Abc.exe",
 * and a bare root gives relayName + ".exe".
 */
#include "common/text/RelayCopyName.h"

#include "common/text/TextRoutines.h"

QString relayName() {
    return QStringLiteral("Parlomat");
}

QString relayProgramFile() {
    return relayName() + u".exe";
}

QString relayCopyName(const QString& notifierFolder) {
    QString rest = notifierFolder;
    // The root: "/" here, a drive such as "C:\" elsewhere.
    if (rest.size() >= 3 && rest[1] == u':')
        rest = rest.mid(3);
    else if (rest.startsWith(u'/') || rest.startsWith(u'\\'))
        rest = rest.mid(1);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'\\')
        ++end;
    return trimBlanks(QString(relayName() + rest.left(end) + u".exe"));
}
