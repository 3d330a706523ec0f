#pragma once

#include "notifier/composers/ComposerChannels.h"
#include "notifier/composers/Placeholders.h"
#include "notifier/core/SendHistory.h"

#include <QList>

#include <functional>
#include <optional>

class Prompt;

// "Enviar Email" once the letter is at hand: the refusal of its pictures, one message per ticked
// customer with the placeholders filled, and the closing message. "Parar" ends the walk after the
// message on its way. The walk counts as running until its closing message is shown.
class EnvioEmail {
public:
    struct Progresso {
        int n = 0;     // the message on its way, counted from 1
        int total = 0; // the birthday list's count of usable addresses
        QString nome;
        QString email;
    };

    // With `history`, every message tried goes into it, sent or not, with the reason.
    EnvioEmail(CanalEmail& canal, Prompt& prompt, std::optional<SendHistory> history = std::nullopt);

    // Shows the progress panel for the next customer; the window repaints while the message goes.
    std::function<void(const Progresso&)> mostraProgresso;
    // Hides the progress panel.
    std::function<void()> escondeProgresso;

    // Sends `html` (the letter's BODY as the channel takes it) to every customer of `clientes` that
    // has an address. Nothing goes when no customer has an address, or when the letter's pictures
    // are refused; the user is told. The closing message says how many went and how many did not,
    // and whether the history could not be written.
    // Returns the number of messages the server took. An error of the channel stops the walk and
    // reaches the caller.
    int envia(const QList<Destinatario>& clientes, int total, const QString& html, const QString& assunto,
              const ContaEmail& conta);

    void parar() { m_parar = true; }
    bool enviando() const { return m_enviando; }

private:
    CanalEmail& m_canal;
    Prompt& m_prompt;
    std::optional<SendHistory> m_history;
    bool m_parar = false;
    bool m_enviando = false;
};
