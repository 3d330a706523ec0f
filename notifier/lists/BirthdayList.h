#pragma once

#include "notifier/lists/BirthdayModel.h"
#include "notifier/lists/ListContext.h"

#include <functional>

// The birthday list behind its window: loading, ticking and the WhatsApp send. The e-mail and SMS
// composers read the ticked rows, the counts and the trade name from here.
class BirthdayList {
public:
    explicit BirthdayList(ListContext context);

    BirthdayModel& model() { return m_model; }
    const ListContext& context() const { return m_ctx; }

    // Reads "Aniversariantes.txt" by the birthday loading rule (every tick is lost); a missing file
    // or an empty first line keeps the list. Returns the row to make current, or -1 to leave the
    // position. Throws FileError when the file cannot be read.
    int load();

    // A click on any cell of `row`: unticks a ticked row; ticks another one only when its mobile
    // number gives a hand-off number, and says "Celular não é válido!" otherwise.
    void click(int row);
    // "Marcar Todos" / "Desmarcar Todos"; nothing while a send runs.
    void marcarTodos();
    void desmarcarTodos();

    // "Enviar WhatsApp": one letter file per ticked customer with a valid mobile number, 300 ms
    // apart. Throws FileError when a letter cannot be made; the files already written stay.
    void enviarWhatsApp();
    bool sending() const { return m_sending; }

    // "Enviar Email" and "Enviar SMS" before the composer opens: the account must be set up, ticked
    // rows without an address (a valid mobile number) are unticked, and the user is told what was
    // found. True when the composer may open. False, with nothing done, while the WhatsApp send
    // runs. Throws UserError when a stored password is unreadable.
    bool enviarEmail();
    bool enviarSMS();

    // The ticked rows in list order.
    QList<BirthdayRecord> selecionados() const;

    QString wFantasia;
    int iQTDEmail = 0;
    int iQTDFone = 0;
    QString vModelocarta;

private:
    // The ticked rows walked once: the ones that fail `usable` are unticked.
    struct TickedRows {
        bool anyTicked = false;
        bool invalidSeen = false;
        int usable = 0;
    };
    TickedRows untickUnusable(const std::function<bool(const BirthdayRecord&)>& usable);
    static bool mobileIsValid(const BirthdayRecord& r);
    void sendLetters();

    ListContext m_ctx;
    BirthdayModel m_model;
    bool m_sending = false;
};
