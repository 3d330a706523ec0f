#pragma once

#include <QDate>
#include <QStringView>
#include <QVariant>

// How a list draws a row by its date.
enum class DueTone { Normal, Overdue, DueToday };

// Receivables and payables: the due date read, written as dd/mm/yy and read back (so a four-digit
// year passes through the two-digit-year window) is compared with today. Empty or unreadable dates
// are drawn normally.
DueTone dueTone(QStringView data, const QDate& today);

// Birthdays: the day and month of the date are today's, whatever the year.
bool isBirthdayToday(QStringView data, const QDate& today);

// The colour (ForegroundRole) and weight (FontRole) of a row drawn in `tone`; nothing for other
// roles or the normal tone.
QVariant dueToneRole(DueTone tone, int role);
