#pragma once

#include <QString>

struct ListContext;

// What the birthday and receivables lists share when they send WhatsApp letters.
namespace LetterSend {

// Title of every message of the lists.
QString title();

// Shows `text` as a warning under the lists' title.
void warn(const ListContext& context, const QString& text);

// "Enviar WhatsApp" on a workstation without the relay: asks whether to set WhatsApp up now and
// opens the settings on Yes. True when the relay is installed and the send may go on.
bool relayReadyOrAsk(const ListContext& context);

// The send itself checks again, since the package may have gone while the question was open.
bool relayStillInstalled(const ListContext& context);

// The row a freshly loaded list makes current: the first when the file was read to its end,
// otherwise the last one added (where the reading stopped); -1 for an empty list.
int rowAfterLoad(bool reachedEnd, qsizetype rows);

} // namespace LetterSend
