#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FilaProcesso;

// Which WhatsApp account each destination number has. WhatsApp may know a Brazilian mobile only
// under its eight-digit form or only under its nine-digit form, and a message to the other form
// opens a chat that no phone reads; so before the first message to a number the page is asked,
// form by form (the form given first), and the message goes to the id it named.
//
// Answers are kept in the table "contas" beside the queue (the queue's own table keeps its layout):
// the number as given (with the country code), the account's id or empty for none, and when. An
// answer holds for kKeepMs; forget() drops it sooner (a message to it was never delivered).
//
// The page answers through an event, so asking never waits: the message stays where it is and its
// route is looked up again at the next intake. A check that the page leaves unanswered for
// kAnswerWaitMs counts for nothing; the number is asked again after kRetryPauseMs.
class AccountChecks {
public:
    static constexpr qint64 kKeepMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kAnswerWaitMs = 30 * 1000;
    static constexpr qint64 kRetryPauseMs = 60 * 1000;

    explicit AccountChecks(FilaProcesso& fila)
        : m_fila(fila) {}

    bool createTable();

    struct Route {
        enum class Kind {
            Send,      // to `id`
            NoAccount, // WhatsApp knows no account under any form
            Wait,      // the page is being asked, or did not answer: not before `until`
        };
        Kind kind = Kind::Wait;
        QString id;
        QDateTime until;
    };
    // Where a message to `number` (any layout) goes at `now`; asks the page when nothing is known.
    // A number too short to be asked about goes as it was given, for the engine to refuse.
    Route routeFor(const QString& number, const QDateTime& now);

    // The page's answer for the id asked.
    void answered(const QString& id, bool valid, const QDateTime& now);
    // The next message to `number` asks again.
    void forget(const QString& number);
    // Keeps `conta` (empty for none) as the account of `number`, as the page's answer would.
    void remember(const QString& number, const QString& conta, const QDateTime& now) {
        store(keyOf(number), conta, now);
    }

    // The answer kept for `number`: the account's id, empty for none; nothing when none is kept.
    struct Known {
        QString conta;
        QDateTime quando;
    };
    std::optional<Known> known(const QString& number) const;

    // Hands the id to ask about to the page.
    std::function<void(const QString& id)> ask;
    // An answer settled a number: messages held for it may go.
    std::function<void()> settled;

private:
    struct Pending {
        QStringList forms; // with the country code, the form given first
        int form = 0;
        QDateTime askedAt;
    };
    static QString keyOf(const QString& number);
    static QString idOf(const QString& form) { return form + QStringLiteral("@c.us"); }
    std::optional<Route> stored(const QString& key, const QDateTime& now) const;
    void store(const QString& key, const QString& conta, const QDateTime& now);
    void askForm(const QString& key, const QDateTime& now);

    FilaProcesso& m_fila;
    QHash<QString, Pending> m_pending;
};
