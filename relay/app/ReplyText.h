#pragma once

#include <QString>
#include <QStringView>

// What a customer's reply asks of the automatic messages. Only a reply that says nothing but the
// request counts: "Sair!" or "  não quero " does, "sair agora" or "quero sair" does not.
namespace ReplyText {

enum class Pedido {
    Nenhum, // an ordinary reply
    Sair,   // SAIR, PARAR, PARE, STOP, CANCELAR, DESCADASTRAR, NAO QUERO
    Voltar, // VOLTAR
};

// The text as the requests are compared: accents, punctuation, symbols and letter case dropped,
// blanks trimmed and runs of blanks made one ("  Não quero!! " gives "NAO QUERO").
QString normalized(QStringView text);

Pedido pedidoOf(QStringView text);

} // namespace ReplyText
