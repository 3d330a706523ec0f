#pragma once

#include "common/history/HistoryRecord.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

// Where the history lives in the installation: "Historico/<AAAA-MM>/<origem>.jsonl", one file per
// writer and month. Nobody writes another writer's file, so no lock is needed.
namespace History {

QString folder();                          // "Historico/"
QString monthFolderName(const QDate& day); // "2026-12"
QString optOutFile();                      // "Historico/descadastros.jsonl"

// A writer's name in file names: letters, digits, "-" and "_" only; anything else becomes "_".
QString notifierOrigin(const QString& computer, const QString& user); // "<COMPUTADOR>-<USUARIO>"
QString relayOrigin(const QString& computer);                         // "relay-<COMPUTADOR>"

// "<installation>Historico/<AAAA-MM>/<origem>.jsonl" for the month of `day`; `installation` ends
// with "/".
QString filePath(const QString& installation, const QString& origin, const QDate& day);

// Every history file of the installation (not the opt-out list), oldest month first; only months
// from `firstMonth` on when it is valid.
QStringList allFiles(const QString& installation, const QDate& firstMonth = {});

// Appends `line` (ended by LF) with one write, making the folders it needs. A line written is
// in the file even if the program ends right after. False, with the reason, when it could not be.
bool appendLine(const QString& path, QByteArrayView line, QString* error = nullptr);

// Appends one writer's records to its file of each record's month, and removes its own months
// older than thirteen.
class Writer {
public:
    Writer(QString installation, QString origin);

    const QString& origin() const { return m_origin; }
    bool append(const Record& record, QString* error = nullptr);
    // Removes this writer's files of months more than twelve before `today`'s month.
    void removeOldMonths(const QDate& today);

private:
    QString m_installation;
    QString m_origin;
};

} // namespace History
