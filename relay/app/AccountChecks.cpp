/*
 * Keeps and looks up the WhatsApp account each destination number has. routeFor first consults the
 * "contas" table on the queue's connection, then the in-memory m_pending asks, and otherwise
 * starts a new ask through the `ask` callback. answered matches the page's reply to a pending ask;
 * it then either stores the account, stores "none", or moves on to the number's next form, and
 * calls `settled` once a number is stored. Keys are numbers with the country code, shared by the
 * table and m_pending. Write failures are logged and passed to the queue's refused().
 */
#include "relay/app/AccountChecks.h"

#include "common/history/PhoneForms.h"
#include "relay/app/FilaProcesso.h"
#include "relay/app/RelayLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool AccountChecks::createTable() {
    // Passing false takes the queue's existing named connection without opening it.
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contas ("
                                              " numero text NOT NULL PRIMARY KEY,"
                                              " conta text,"
                                              " quando integer NOT NULL)"));
    if (!ok)
        qCWarning(lcRelay) << "accounts table not created:" << query.lastError().text();
    return ok;
}

QString AccountChecks::keyOf(const QString& number) {
    return PhoneForms::withCountryCode(number);
}

std::optional<AccountChecks::Known> AccountChecks::known(const QString& number) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (!query.prepare(QStringLiteral("select conta, quando from contas where numero = :numero")))
        return std::nullopt;
    query.bindValue(QStringLiteral(":numero"), keyOf(number));
    // A failed prepare, a failed exec and a missing row all read as nothing known.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return Known{query.value(0).toString(), QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong())};
}

std::optional<AccountChecks::Route> AccountChecks::stored(const QString& key, const QDateTime& now) const {
    const auto answer = known(key);
    if (!answer)
        return std::nullopt;
    // An answer from the future (the clock was set back) still holds. No account is kept as NULL.
    if (answer->quando.msecsTo(now) >= kKeepMs)
        return std::nullopt;
    // Past the age test the answer is fresh: one stored 29 days before `now` is used, while one of
    // 30 days or more is asked again.
    if (answer->conta.isEmpty())
        return Route{Route::Kind::NoAccount, {}, {}};
    return Route{Route::Kind::Send, answer->conta, {}};
}

void AccountChecks::store(const QString& key, const QString& conta, const QDateTime& now) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    bool ok = query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO contas (numero, conta, quando) VALUES (:numero, :conta, :quando)"));
    if (ok) {
        query.bindValue(QStringLiteral(":numero"), key);
        query.bindValue(QStringLiteral(":conta"), conta);
        query.bindValue(QStringLiteral(":quando"), now.toMSecsSinceEpoch());
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "account not recorded for" << key << query.lastError().text();
        // Besides the warning, a failed write is reported to the queue through refused().
        m_fila.refused(query.lastError());
    }
}

// A number with no row is not an error; only a failed delete reaches refused(), and a failed
// prepare is silent.
void AccountChecks::forget(const QString& number) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    if (query.prepare(QStringLiteral("delete from contas where numero = :numero"))) {
        query.bindValue(QStringLiteral(":numero"), keyOf(number));
        if (!query.exec())
            m_fila.refused(query.lastError());
    }
}

void AccountChecks::askForm(const QString& key, const QDateTime& now) {
    // Callers fill this entry before calling, because forms.at(form) must be in range.
    Pending& pending = m_pending[key];
    pending.askedAt = now;
    const QString id = idOf(pending.forms.at(pending.form));
    qCInfo(lcRelay) << "asking the page for the account of" << id;
    // The answer may come inside the call.
    if (ask)
        ask(id);
}

AccountChecks::Route AccountChecks::routeFor(const QString& number, const QDateTime& now) {
    const QString key = keyOf(number);
    // A key of 11 characters goes straight to Send as given; only keys of 12 or more are checked.
    if (key.size() < 12)
        return Route{Route::Kind::Send, number, {}};
    if (auto route = stored(key, now))
        return *route;
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.cend()) {
        // An ask made at t returns Wait until t+30 s, then Wait until t+90 s; after that the
        // number is asked again from its first form.
        const QDateTime answerDue = pending->askedAt.addMSecs(kAnswerWaitMs);
        if (now < answerDue)
            return Route{Route::Kind::Wait, {}, answerDue};
        const QDateTime askAgain = answerDue.addMSecs(kRetryPauseMs);
        if (now < askAgain)
            return Route{Route::Kind::Wait, {}, askAgain};
        qCInfo(lcRelay) << "the page did not answer for the account of" << key << "; asking again";
    }
    m_pending[key] = Pending{PhoneForms::accountForms(key), 0, now};
    askForm(key, now);
    // The callback may answer inside askForm, so the table is checked again before a Wait is
    // returned.
    if (auto route = stored(key, now))
        return *route;
    return Route{Route::Kind::Wait, {}, now.addMSecs(kAnswerWaitMs)};
}

void AccountChecks::answered(const QString& id, bool valid, const QDateTime& now) {
    // WhatsApp may name the account under the other form than the one asked: every form of a
    // number shares its match key.
    const QString asked = PhoneForms::digitsOf(QStringView(id).left(id.indexOf(u'@')));
    const QString match = PhoneForms::matchKey(asked);
    auto found = m_pending.end();
    // An exact match with the form currently asked wins at once. Otherwise the first entry whose
    // key shares the match key is kept, unless a later entry matches exactly.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->forms.at(it->form) == asked) {
            found = it;
            break;
        }
        if (found == m_pending.end() && PhoneForms::matchKey(it.key()) == match)
            found = it;
    }
    if (found == m_pending.end()) {
        qCInfo(lcRelay) << "an account answer nobody asked for:" << id;
        return;
    }
    const QString key = found.key();
    if (valid) {
        // Uses the id the page gave when it contains '@'; otherwise an id is built from the digits
        // asked, or from the current form when those are empty.
        const QString conta =
            id.contains(u'@') ? id : idOf(asked.isEmpty() ? found->forms.at(found->form) : asked);
        m_pending.erase(found);
        store(key, conta, now);
    } else if (found->form + 1 < found->forms.size()) {
        ++found->form;
        askForm(key, now);
        return;
    } else {
        qCInfo(lcRelay) << "no WhatsApp account under any form of" << key;
        m_pending.erase(found);
        store(key, QString(), now);
    }
    // Runs after every stored answer, valid or not, but never after merely moving to another form.
    if (settled)
        settled();
}
