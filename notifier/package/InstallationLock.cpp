/*
 * Implements the installation lock as a file created only when absent, holding an INI section that
 * names its holder and a random session id. tryTake and takeOver both go through attempt. attempt
 * tries to create the file, reads and judges any existing one, and removes a stale one before
 * trying again, for at most kRounds rounds. Removal always renames the file aside and compares its
 * contents, so a lock replaced meanwhile is put back rather than deleted. m_mine keeps the bytes
 * this object wrote, and held and release compare the file with them.
 */
#include "notifier/package/InstallationLock.h"

#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/platform/SystemNames.h"
#include "common/process/ProcessTable.h"
#include "common/text/TextEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

const QString kSection = QStringLiteral("INSTALACAO");
// Cap on the bytes read from a lock file; a file of a few short lines never reaches it.
constexpr qint64 kMaxLockBytes = 64 * 1024;
// A lock that keeps changing under us while we look at it: give up rather than loop.
constexpr int kRounds = 3;

QString value(const QStringList& lines, const char* key) {
    return IniFile::valueIn(lines, kSection, QString::fromLatin1(key));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable file gives empty bytes, which holder() turns into a Holder that is
    // not known.
    return file.read(kMaxLockBytes);
}

} // namespace

InstallationLock::InstallationLock(QString path, Clock& clock)
    : m_path(std::move(path))
    , m_clock(clock) {}

InstallationLock::~InstallationLock() {
    release();
}

InstallationLock::Holder InstallationLock::holder() const {
    Holder holder;
    holder.contents = readAll(m_path);
    const QStringList lines = splitLines(decodeWithByteOrderMark(holder.contents).text);
    holder.computador = value(lines, "Computador");
    holder.usuario = value(lines, "Usuario");
    holder.inicio = QDateTime::fromString(value(lines, "Inicio"), Qt::ISODate);
    holder.processo = value(lines, "Processo").toLongLong();
    holder.programa = value(lines, "Programa");
    // A lock is known only with a computer name and a valid ISO start time. Otherwise inicio takes
    // the file's modification time, so the age test in isStale still applies.
    holder.known = !holder.computador.isEmpty() && holder.inicio.isValid();
    if (!holder.known)
        holder.inicio = QFileInfo(m_path).lastModified();
    return holder;
}

bool InstallationLock::isStale(const Holder& holder, const QDateTime& now, const QString& thisComputer) {
    // kStaleAfterMs is three hours: a lock started at 09:00 is stale just after 12:00, on any
    // computer and whatever its process.
    if (holder.inicio.isValid() && holder.inicio.msecsTo(now) > kStaleAfterMs)
        return true;
    // An unknown lock, or another computer's, is never judged by its process, since that process
    // cannot be looked for from here.
    if (!holder.known || holder.computador.compare(thisComputer, Qt::CaseInsensitive) != 0)
        return false;
    // The program is part of the check: after a restart its process id may be another program's.
    return holder.processo <= 0 || findRunningProcess(holder.programa, holder.processo) != holder.processo;
}

InstallationLock::Attempt InstallationLock::tryTake() {
    return attempt(kRounds);
}

InstallationLock::Attempt InstallationLock::takeOver(const Holder& seen) {
    QString error;
    if (!removeIfUnchanged(seen.contents, error))
        return {Outcome::Failed, {}, error};
    // A lock that came meanwhile is judged afresh, not taken over on an answer about another.
    return attempt(kRounds);
}

InstallationLock::Attempt InstallationLock::attempt(int rounds) {
    const QString thisComputer = SystemNames::computerName();
    // Each round either takes the lock, decides who holds it, or removes a stale lock and tries
    // creating again.
    for (int round = 0; round < rounds; ++round) {
        QString error;
        if (create(error))
            return {Outcome::Taken, {}, {}};
        // create leaves error empty only when the file already exists, the one case that goes on
        // to read the holder.
        if (!error.isEmpty())
            return {Outcome::Failed, {}, error};
        const Holder found = holder();
        // The file vanished between the failed create and the read, so the holder read describes
        // nothing; create is tried again.
        if (!QFile::exists(m_path))
            continue;
        if (!isStale(found, m_clock.now(), thisComputer)) {
            const bool here = found.known && found.computador.compare(thisComputer, Qt::CaseInsensitive) == 0;
            return {here ? Outcome::HeldHere : Outcome::HeldElsewhere, found, {}};
        }
        // A stale lock is removed only while it still holds the bytes that were judged; the next
        // round then tries to create it.
        if (!removeIfUnchanged(found.contents, error))
            return {Outcome::Failed, {}, error};
    }
    // Reached when kRounds rounds each found a lock that was stale or gone but never managed to
    // create a new one.
    return {Outcome::Failed,
            {},
            QStringLiteral(u"a trava %1 mudou enquanto era lida").arg(QDir::toNativeSeparators(m_path))};
}

bool InstallationLock::create(QString& error) {
    QFile file(m_path);
    // NewOnly fails when the file exists, so of two programs creating at once only one gets the
    // lock.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A failure with the file present is the lock being held, not an error, so error stays
        // empty.
        if (!QFile::exists(m_path))
            error = file.errorString();
        return false;
    }
    const QStringList lines = {
        u'[' + kSection + u']',
        QStringLiteral("Computador=") + SystemNames::computerName(),
        QStringLiteral("Usuario=") + SystemNames::userName(),
        QStringLiteral("Inicio=") + m_clock.now().toString(Qt::ISODate),
        QStringLiteral("Processo=") + QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("Programa=") + QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
        // No two locks read alike, even two of one process within one second.
        QStringLiteral("Sessao=") + QUuid::createUuid().toString(QUuid::WithoutBraces),
    };
    const QByteArray contents = encodeWithByteOrderMark(joinLinesCrLf(lines), TextEncoding::Utf8);
    // A partly written lock could not be parsed by others, so it is removed and the failure
    // reported.
    if (file.write(contents) != contents.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    file.close();
    // m_mine is set only after the whole file was written; held() and release() compare against
    // it.
    m_mine = contents;
    return true;
}

bool InstallationLock::removeIfUnchanged(const QByteArray& contents, QString& error) const {
    // Moved aside first: of two programs that remove the same lock only one moves it, and one that
    // was put in its place meanwhile is seen and put back.
    const QString aside = m_path + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile lock(m_path);
    // Of two programs renaming the same lock only one succeeds; the other finds the file gone and
    // counts it as removed.
    if (!lock.rename(aside)) {
        if (!QFile::exists(m_path))
            return true;
        error = QStringLiteral(u"não foi possível remover a trava %1: %2")
                    .arg(QDir::toNativeSeparators(m_path), lock.errorString());
        return false;
    }
    // If the moved file is not the lock that was judged and no other lock has appeared at the
    // path, it is moved back. Once it is back, removing the aside path finds nothing there.
    if (readAll(aside) != contents && !QFileInfo::exists(m_path))
        QFile::rename(aside, m_path);
    QFile::remove(aside);
    return true;
}

bool InstallationLock::held() const {
    // An empty m_mine means this object never took the lock or has already released it.
    return !m_mine.isEmpty() && readAll(m_path) == m_mine;
}

void InstallationLock::release() {
    if (held()) {
        QString ignored;
        // Errors are ignored because release also runs from the destructor, where nothing could
        // report them.
        removeIfUnchanged(m_mine, ignored);
    }
    // Cleared even when the file was no longer ours, so held() is false from here on.
    m_mine.clear();
}
