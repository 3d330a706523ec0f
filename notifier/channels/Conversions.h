#pragma once

#include <QString>

// A decimal integer as the settings and the provider's answers hold it: optional leading blanks,
// an optional sign and digits. Anything else throws UserError with the conversion's message.
int StrToInt(const QString& text);
