#pragma once

#include <QByteArray>
#include <QVersionNumber>

// The marker "libcef.dll" of a package is text: a first line, then "Versao=<n.n…>", then what the
// package holds. The version is null when the text names none.
QVersionNumber markerVersion(const QByteArray& markerText);
