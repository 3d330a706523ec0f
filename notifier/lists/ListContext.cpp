/*
 * Asks the hand-off helpers about the notifier folder held in the context.
 */
#include "notifier/lists/ListContext.h"

#include "common/text/HandOffFiles.h"

bool ListContext::relayInstalled() const {
    return HandOff::relayInstalled(folder);
}
