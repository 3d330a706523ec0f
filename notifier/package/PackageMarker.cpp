/*
 * Reads the package version from a marker's text. The first trimmed line starting with Versao=
 * decides, and its remainder must parse completely as a version; otherwise the result is null.
 */
#include "notifier/package/PackageMarker.h"

#include <QList>
#include <QString>

QVersionNumber markerVersion(const QByteArray& markerText) {
    const QList<QByteArray> lines = markerText.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Versao=")) {
            const QString text = QString::fromUtf8(trimmed.mid(7)).trimmed();
            qsizetype end = 0;
            const QVersionNumber version = QVersionNumber::fromString(text, &end);
            return end == text.size() ? version : QVersionNumber();
        }
    }
    return {};
}
