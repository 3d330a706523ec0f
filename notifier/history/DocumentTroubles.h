#pragma once

#include "common/history/HistoryRecord.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The documents that the ERP sent from this workstation and that came back "nao-entregue" or
// "sem-whatsapp" in the relay's history lines. Each is told once: what was told is kept in
// "Historico/avisados-<COMPUTADOR>-<USUARIO>.txt", so a restart tells nothing again. A look reads
// only the bytes the relays appended since the last look, of this month's and last month's files.
class DocumentTroubles {
public:
    // `installation` ends with "/".
    DocumentTroubles(QString installation, QString computer, QString user);

    // The troubles not told before, oldest first; each is then counted as told. The first look of
    // a workstation that never kept the file tells nothing of what was there before it.
    QList<History::Record> look(const QDate& today);

    // The text of the red pop-up, naming the customer's number.
    static QString popupText(const History::Record& record);
    // What tells one message from another: its id, else its hand-off file and number.
    static QString messageKey(const History::Record& record);

    QString toldFile() const;

private:
    bool isOurs(const History::Record& record) const;
    void loadTold(const QDate& today);
    void keepTold(const QString& key, const QDate& month);

    QString m_installation;
    QString m_computer;
    QString m_user;
    QHash<QString, qint64> m_offsets;
    QSet<QString> m_told;
    bool m_loaded = false;
    bool m_baseline = false; // the file did not exist: what is there now was before us
};
