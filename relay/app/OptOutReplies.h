#pragma once

#include "common/history/HistoryRecord.h"
#include "common/history/OptOutList.h"
#include "common/platform/Timer.h"
#include "relay/app/HandledReplies.h"
#include "relay/app/RelayEngine.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class FilaProcesso;

// Customers who answer that they want no more automatic messages, and those who want them back.
// While the relay is connected it reads the unread replies once a minute (the page's own reports of
// new arrivals come in between), leaving them unread for the shop's phone. A reply that says only
// SAIR (or PARAR, PARE, STOP, CANCELAR, DESCADASTRAR, NAO QUERO) puts the account on the opt-out
// list "Historico/descadastros.jsonl"; VOLTAR takes an account on the list off it. Each such reply
// is acted on and answered once, with the texts of the settings, also when the page reports it
// again or after a restart. From then on letters to that account, in either form of its number,
// are not sent; documents, which the customer asked for, still go.
class OptOutReplies : public QObject {
    Q_OBJECT
public:
    // Writes one line of the relay's history.
    using HistoryLine = std::function<void(const History::Record& record)>;

    // `installation` ends with "/". The replies are remembered in `fila`'s database.
    OptOutReplies(const QString& installation, RelayEngine& engine, FilaProcesso& fila, Clock& clock,
                  HistoryLine history, QObject* parent = nullptr);
    ~OptOutReplies() override;

    static constexpr int kReadIntervalMs = 60000;

    // The answers, from section "WHATSAPP" of "confNotificacao.ini": "RespostaSair" and
    // "RespostaVoltar", each with its default when missing or blank.
    static QString respostaSair(const QString& installation);
    static QString respostaVoltar(const QString& installation);
    static QString defaultRespostaSair();
    static QString defaultRespostaVoltar();
    // Why a letter to an account on the list is not sent.
    static QString motivoDescadastrado();

    bool createTable() { return m_handled.createTable(); }

    // Connected: reads the replies now and then every minute, answering what is due. stop() ends
    // that (not connected): nothing is sent meanwhile, though what the page reports is still noted.
    void start();
    void stop();
    bool running() const { return m_running; }
    Timer& leitura() { return m_leitura; }

    // The replies the page reported. Acts on the new ones at once; their answers go on the next
    // turn of the event loop.
    void received(const QList<UnreadMessage>& messages);
    // Sends the answers that are due, while connected.
    void answerDue();

    // The "sair" entry that holds for a number or account id in any of its forms, if any.
    std::optional<OptOut::Entry> optedOut(QStringView numberOrId) const {
        return m_list.optedOut(numberOrId);
    }

    // Whether the letter file `arquivo` to `destination` goes: empty when it does, else why not
    // (the account asked not to receive messages), and the history then says so.
    QString letterRefusal(const QString& arquivo, const QString& destination);

private:
    void tick();
    // Acts on one reply; false when it must be looked at again on a later report.
    bool actOn(const UnreadMessage& message);
    void answered(const QString& mensagem, const QString& conta, PageOutcome outcome);
    void settleLateAnswers();

    QString m_installation;
    QString m_listPath;
    RelayEngine& m_engine;
    Clock& m_clock;
    HistoryLine m_history;
    HandledReplies m_handled;
    OptOut::List m_list;
    // Replies acted on in this run, whatever the database took.
    QSet<QString> m_seen;
    // Answers whose call may still run in the page, by the reply's id.
    struct Late {
        QString conta;
        SendAnswer answer;
    };
    QHash<QString, Late> m_late;
    Timer m_leitura;
    bool m_running = false;
    bool m_answering = false;
    bool m_answerQueued = false;
    // New answers became due while answerDue() waited for the page.
    bool m_moreDue = false;
};
