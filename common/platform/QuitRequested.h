#pragma once

#include "common/platform/UserError.h"

// Thrown by a routine whose work the program's quit cut short: it unwinds whatever was under way
// (a walk over many customers stops with it). The program's general error report lets it pass
// without a message.
class QuitRequested : public UserError {
public:
    QuitRequested()
        : UserError(QStringLiteral(u"O programa está sendo encerrado.")) {}
};
