/*
 * Decides how a row is drawn from its date text, then turns that tone into Qt role values. Every
 * comparison uses the date passed in as today.
 */
#include "notifier/lists/DueDates.h"

#include "common/text/ShortDate.h"

#include <QColor>
#include <QFont>

DueTone dueTone(QStringView data, const QDate& today) {
    if (data.isEmpty())
        return DueTone::Normal;
    const QDate read = ShortDate::parse(data, today.year());
    if (!read.isValid())
        return DueTone::Normal;
    const QDate due = ShortDate::parse(ShortDate::formatDdMmYy(read), today.year());
    // Earlier than today is Overdue, equal is DueToday, and later is Normal.
    if (due < today)
        return DueTone::Overdue;
    return due == today ? DueTone::DueToday : DueTone::Normal;
}

bool isBirthdayToday(QStringView data, const QDate& today) {
    if (data.isEmpty())
        return false;
    const QDate born = ShortDate::parse(data, today.year());
    // An unreadable date is never a birthday; the year is ignored.
    return born.isValid() && born.day() == today.day() && born.month() == today.month();
}

QVariant dueToneRole(DueTone tone, int role) {
    if (role == Qt::ForegroundRole && tone != DueTone::Normal)
        return QColor(tone == DueTone::Overdue ? Qt::red : Qt::blue);
    // Only the due-today tone is bold: overdue rows are red, and rows due today are blue and bold.
    if (role == Qt::FontRole && tone == DueTone::DueToday) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}
