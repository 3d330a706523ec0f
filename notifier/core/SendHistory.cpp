/*
 * Writes send records into this notifier's history file through History::Writer, stamping the
 * clock's time, the computer and the user, and keeps only the first write failure so a walk can
 * report it. walk() hands each walk a copy with the failure cleared, and prunes old months on the
 * way. closing and rethrowNamingFailure add the failure text to a walk's final message or to an
 * error rethrown from a catch block.
 */
#include "notifier/core/SendHistory.h"

#include "notifier/core/CoreLog.h"

#include "common/platform/Clock.h"
#include "common/platform/QuitRequested.h"
#include "common/platform/SystemNames.h"
#include "common/platform/UserError.h"

#include <QDir>

#include <exception>

SendHistory::SendHistory(QString installation, QString computer, QString user, Clock& clock)
    : m_installation(std::move(installation))
    , m_writer(m_installation, History::notifierOrigin(computer, user))
    , m_clock(&clock)
    , m_computer(std::move(computer))
    , m_user(std::move(user)) {}

SendHistory SendHistory::ofThisWorkstation(const QString& installation, Clock& clock) {
    return SendHistory(installation, SystemNames::computerName(), SystemNames::userName(), clock);
}

SendHistory SendHistory::walk() const {
    // The copy leaves the caller's object and its failure state untouched.
    SendHistory fresh(*this);
    fresh.m_failedFile.clear();
    fresh.m_failedReason.clear();
    fresh.m_writer.removeOldMonths(m_clock->today());
    return fresh;
}

void SendHistory::record(History::Record record) {
    record.quando = m_clock->now();
    record.estacao = m_computer;
    record.usuario = m_user;
    QString reason;
    if (m_writer.append(record, &reason))
        return;
    const QString file = History::filePath(m_installation, m_writer.origin(), record.quando.date());
    qCWarning(lcCore) << "history line not written to" << file << reason;
    // Later failures of the same walk are only logged; the message keeps naming the first file and
    // reason.
    if (!failed()) {
        m_failedFile = file;
        m_failedReason = reason;
    }
}

QString SendHistory::failure() const {
    if (!failed())
        return {};
    return QStringLiteral(u"O histórico de envios não pôde ser gravado em %1: %2")
        .arg(QDir::toNativeSeparators(m_failedFile), m_failedReason);
}

QString SendHistory::closing(const QString& text) const {
    if (!failed())
        return text;
    return text + u"\r\r" + failure();
}

// Without a failure the error is rethrown unchanged. With a failure, QuitRequested passes as is,
// and any std::exception becomes a UserError whose text is the original text followed by the
// failure. Other exception types propagate unchanged.
void SendHistory::rethrowNamingFailure() const {
    if (!failed())
        throw;
    try {
        throw;
    } catch (const QuitRequested&) {
        throw;
    } catch (const std::exception& e) {
        throw UserError(closing(UserError::textOf(e)));
    }
}
