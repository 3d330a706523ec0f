#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Clock;

// The lock that lets one installation of the relay package run at a time on a program folder,
// whichever computer or user of the shared folder starts it. The lock file names who holds it: the
// computer, the user, when the installation started, and the process and program on that computer.
// A lock is stale when its installation started longer ago than the longest download allows, or
// when it is this computer's and its process no longer runs. Another computer's lock that is not
// stale (or one that cannot be read) is only taken over when the user says so: that computer may
// have been switched off or renamed during a download, which no rule here can tell.
class InstallationLock {
public:
    struct Holder {
        // False when the lock file could not be read; `inicio` is then the file's own time.
        bool known = false;
        QString computador;
        QString usuario;
        QDateTime inicio;
        qint64 processo = 0;
        QString programa;
        // The file as it was read, to tell whether it is still the same lock.
        QByteArray contents;
    };

    enum class Outcome {
        Taken,         // this installation holds the lock
        HeldHere,      // an installation of this computer runs: wait for it
        HeldElsewhere, // another computer's lock that is not stale, or an unreadable one
        Failed,        // the lock file could not be made or removed (reason in `error`)
    };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        Holder holder; // for HeldHere and HeldElsewhere
        QString error;
    };

    // The longest a download may take; a lock older than that is left by one that never ended.
    static constexpr qint64 kStaleAfterMs = 3LL * 60 * 60 * 1000;

    InstallationLock(QString path, Clock& clock);
    ~InstallationLock();
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    // Takes the lock when it is free or stale.
    Attempt tryTake();
    // Takes the lock that `seen` described, when the file still is that one; otherwise tells who
    // holds it now.
    Attempt takeOver(const Holder& seen);
    // Whether the lock file still is this installation's: another computer may have taken it over.
    bool held() const;
    // Who holds the lock now; not `known` when nobody does or the file cannot be read.
    Holder holder() const;
    // Removes the lock file when it still is this installation's.
    void release();

    // When `holder`'s lock is stale, judged at `now` by a program that runs on `thisComputer`.
    static bool isStale(const Holder& holder, const QDateTime& now, const QString& thisComputer);

private:
    Attempt attempt(int rounds);
    bool create(QString& error);
    // Removes the lock file when it still holds `contents`; true when it is gone.
    bool removeIfUnchanged(const QByteArray& contents, QString& error) const;

    QString m_path;
    Clock& m_clock;
    QByteArray m_mine;
};
