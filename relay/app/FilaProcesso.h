#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QSqlError;

// The relay's queue of attachments waiting to be handed to the engine: the table filaprocesso in
// the SQLite file dbprocessamento.sdb, reached only through its four statements. Rows are never
// deleted; a handed-over row keeps status "ENVIADO".
class FilaProcesso {
public:
    struct Row {
        qint64 id = 0;
        QString telefone;
        QString arquivo;
        QString status;
    };

    FilaProcesso();
    ~FilaProcesso();
    FilaProcesso(const FilaProcesso&) = delete;
    FilaProcesso& operator=(const FilaProcesso&) = delete;

    // Opens (and creates when missing) the database file; false with the reason when it cannot.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    void close();

    // Creates the table; an error (normally: it exists already) is ignored.
    void createTable();

    // filainsert: a waiting row for `arquivo`, queued at `now`, its id in `id`. False with the
    // driver's text.
    bool insert(const QString& telefone, const QString& arquivo, const QDateTime& now, QString* error,
                qint64* id = nullptr);

    // filaenvio: the oldest waiting row. A failing query reads as an empty queue.
    std::optional<Row> nextWaiting();
    // How many rows wait; a failing query reads as none.
    int waitingCount();

    // filaupdate: marks a row as handed over at `now`. False with the driver's text.
    bool markSent(qint64 id, const QDateTime& now, QString* error = nullptr);

    // The rows of one message file go in together or not at all.
    bool transaction();
    bool commit(QString* error = nullptr);
    void rollback();

    // The database connection, for the tables the relay keeps beside the queue.
    QString connection() const { return m_connection; }

    // Writes to the file once, to learn whether it takes writes again: false with the reason when
    // it does not.
    bool probeWrite(QString* error = nullptr);
    // Called with the reason whenever the file refuses a write, by this class and by the tables
    // beside the queue.
    std::function<void(const QString& reason)> writeRefused;
    void refused(const QSqlError& error);
    // What the database said, without the driver's own words when the database said something.
    static QString reasonOf(const QSqlError& error);

    // The statements as they are run, line by line.
    static QString createStatement();
    static QString insertStatement();
    static QString nextWaitingStatement();
    static QString updateStatement();

private:
    QString m_connection;
};
