#include "notifier/channels/UniqueId.h"

#include "common/platform/Clock.h"

#include <cmath>

QString CreateUniqueID(bool HexMode, Clock& clock) {
    const QDateTime now = clock.now();
    constexpr double kMsPerDay = 86400000.0;
    const double days = double(QDate(1899, 12, 30).daysTo(now.date())) +
                        double(now.time().msecsSinceStartOfDay()) / kMsPerDay;
    const qint64 value = qint64(std::trunc(days * 100000000.0));
    const QString id = HexMode ? QStringLiteral("%1").arg(value, 14, 16, QLatin1Char('0')).toUpper()
                               : QString::number(value);
    clock.wait(50);
    return id;
}
