#pragma once

#include "common/history/HistoryRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Whose history a window shows: one customer of a list, by the numbers and the e-mail address the
// ERP gave for them, or everyone. A customer's history is every line whose `destino` is one of the
// customer's numbers in any form (with or without 55, with or without the ninth digit) or the
// customer's e-mail address, letter case ignored.
struct HistoryCustomer {
    QString nome;
    QStringList telefones; // as the ERP writes them
    QString email;

    bool isEveryone() const;
};

class CustomerFilter {
public:
    CustomerFilter() = default; // everyone
    explicit CustomerFilter(const HistoryCustomer& customer);

    bool isEveryone() const { return m_everyone; }

    // A cheap test on a raw line: false only for lines that cannot be this customer's.
    bool mayMatch(QByteArrayView line) const;
    bool matches(const History::Record& record) const;
    // What mayMatch() looks for in a line; the e-mail address is in lower case and its search
    // ignores letter case.
    QList<QByteArray> needles() const;
    bool needleIgnoresCase(const QByteArray& needle) const { return needle == m_emailNeedle; }

private:
    bool m_everyone = true;
    QSet<QString> m_phoneKeys;        // PhoneForms::matchKey of each number
    QList<QByteArray> m_digitNeedles; // the last eight digits every form of a number shares
    QString m_email;                  // lower case
    QByteArray m_emailNeedle;         // lower case, UTF-8
};
