#pragma once

#include <QString>

#include <functional>

class SendHistory;
struct ListContext;
class OptOutMarks;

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

// Runs one "Enviar WhatsApp" over the list's rows and says how it went: in the log under `what`, and
// in the closing message, which names the history's trouble if a line could not be written. Pending
// events run between letters, so the list may change under the walk (a click, a reload from the
// menu): each row is asked for afresh, and `wanted` again after the events. A wanted customer whose
// `phoneOf` is on `optOut` is left out; any other gets `write`.
void walkAndClose(const ListContext& context, SendHistory& history, const char* what,
                  const OptOutMarks& optOut, const std::function<int()>& rowCount,
                  const std::function<bool(int row)>& wanted, const std::function<QString(int row)>& phoneOf,
                  const std::function<void(int row)>& write);

} // namespace LetterHistory
