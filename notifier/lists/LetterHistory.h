#pragma once

#include <QString>

#include <functional>

class SendHistory;
struct ListContext;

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

// Runs the letters of one "Enviar WhatsApp" (`walk` counts the letters it wrote and the customers it
// left out), then says how it went: in the log under `what`, and in the closing message, which
// names the history's trouble if a line could not be written. A walk that fails says so too.
void walkAndClose(const ListContext& context, SendHistory& history, const char* what,
                  const std::function<void(int& written, int& skipped)>& walk);

} // namespace LetterHistory
