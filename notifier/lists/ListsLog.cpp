/*
 * Defines the logging category under which the list code writes its debug and warning lines.
 */
#include "notifier/lists/ListsLog.h"

Q_LOGGING_CATEGORY(lcLists, "qorva.notifier.lists")
