/*
 * Defines the logging category under which the devtools code writes its messages.
 */
#include "relay/devtools/DevToolsLog.h"

Q_LOGGING_CATEGORY(lcDevTools, "qorva.relay.devtools")
