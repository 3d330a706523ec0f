#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

// The system's short date form: day first, "/" between the parts, whatever the machine's locale.
// Accepted: d/m/y with a year of one to four digits (one or two digits fall in the fifty years
// around the reference year) and d/m (the reference year), blanks around the whole allowed.
namespace ShortDate {

QDate parse(QStringView text, int referenceYear);
QDate parse(QByteArrayView text, int referenceYear);

// Day, month and two-digit year, two digits each, joined by "/": 05/03/24.
QString formatDdMmYy(const QDate& date);

// The same order as comparing formatDdMmYy texts character by character: day, then month, then the
// two-digit year. Returns a number whose order matches that text order.
int textOrderKey(const QDate& date);

} // namespace ShortDate
