#pragma once

#include <QString>

class SendHistory;

// What "Enviar WhatsApp" of the birthday and receivables lists writes to the history, and how its
// closing message counts the customers it left out.
namespace LetterHistory {

// A letter handed to the relay: "entregue-ao-relay" with the hand-off file's name `arquivo`, the
// number as the file names it, the customer and the letter's name.
void handedOff(SendHistory& history, const QString& cliente, const QString& phone, const QString& arquivo,
               const QString& carta);

// The closing message of a send that wrote `written` letters and left out `skipped` customers who
// asked not to get WhatsApp messages; empty text when there is nothing to say.
QString closing(int written, int skipped);

} // namespace LetterHistory
