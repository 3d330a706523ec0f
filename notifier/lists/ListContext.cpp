#include "notifier/lists/ListContext.h"

#include <QFile>

bool ListContext::relayInstalled() const {
    return QFile::exists(folder + QStringLiteral("libcef.dll"));
}
