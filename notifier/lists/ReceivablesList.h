#pragma once

#include "notifier/lists/ListContext.h"
#include "notifier/lists/ReceivablesModel.h"

// The receivables list behind its window: loading, ticking and the WhatsApp send of dunning letters.
class ReceivablesList {
public:
    explicit ReceivablesList(ListContext context);

    ReceivablesModel& model() { return m_model; }
    const ListContext& context() const { return m_ctx; }

    // Reads "ContasaReceb.txt" by the receivables loading rule (every tick is lost); a missing file
    // or an empty first line keeps the list. Returns the row to make current, or -1 to leave the
    // position. Throws FileError when the file cannot be read.
    int load();
    bool loaded() const { return m_loaded; }

    // A click on any cell of `row`: unticks a ticked row; ticks another one only when its phone
    // gives a hand-off number, and says "Celular não é válido!" otherwise.
    void click(int row);
    // Nothing while the send runs.
    void marcarTodos() {
        if (!m_sending)
            m_model.setAllSelecao(1);
    }
    void desmarcarTodos() {
        if (!m_sending)
            m_model.setAllSelecao(0);
    }

    // "Enviar WhatsApp": the dunning letter "Modelo" + MODELO + "Cob" to every ticked customer with
    // a phone, 300 ms apart; the phones are not tested here. Throws FileError when a letter cannot be
    // made; the files already written stay.
    void enviarWhatsApp();
    bool sending() const { return m_sending; }

    QString wFantasia;
    int iQTDFone = 0;
    QString vModeloConta;

private:
    void sendLetters();

    ListContext m_ctx;
    ReceivablesModel m_model;
    bool m_loaded = false;
    bool m_sending = false;
};
