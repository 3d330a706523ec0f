/*
 * Defines lcRelay, the logging category that the relay's log lines use.
 */
#include "relay/app/RelayLog.h"

Q_LOGGING_CATEGORY(lcRelay, "qorva.relay.app")
