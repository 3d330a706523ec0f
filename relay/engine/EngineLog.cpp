/*
 * Defines lcEngine, the Qt logging category under which the engine's refusals and dropped commands
 * are logged.
 */
#include "relay/engine/EngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "qorva.relay.engine")
