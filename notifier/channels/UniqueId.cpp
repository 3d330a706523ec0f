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
    // The value moves on with every millisecond of the clock (a unit is 0.864 ms), so waiting until
    // the clock has passed this millisecond is what keeps the next call from repeating it; a wait
    // of a fixed 50 ms cost every message of an e-mail walk that much. The bound keeps a clock that
    // is set back from holding the caller longer than that.
    for (int waited = 0; waited < 50 && clock.now() <= now; ++waited)
        clock.wait(1);
    return id;
}
