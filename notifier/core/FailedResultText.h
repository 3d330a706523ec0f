#pragma once

#include <QString>

// The red pop-up's text for a result in the relay's not-sent folder. A document's own result says
// only that sending failed; an attachment given up after its document went says which attachment
// of which document did not go, and why, as the relay wrote them into the result. A result whose
// number has no WhatsApp account names the number, from the relay's error file beside it.
QString failedResultText(const QString& path);
