/*
 * Defines the logging category that the composers' send walks log to.
 */
#include "notifier/composers/ComposersLog.h"

Q_LOGGING_CATEGORY(lcComposers, "qorva.notifier.composers")
