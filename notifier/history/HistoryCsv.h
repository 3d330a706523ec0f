#pragma once

#include <QAbstractItemModel>
#include <QByteArray>

// The rows a view shows, as a spreadsheet in Brazil opens them: UTF-8 with a byte order mark,
// fields separated by ";", a heading line, CR LF line ends. A value that a spreadsheet would take
// for a formula (a customer's reply may begin with "=") is kept as text.
QByteArray historyCsv(const QAbstractItemModel& rows);
