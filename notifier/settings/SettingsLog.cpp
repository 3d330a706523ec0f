/*
 * Defines the logging category used for the settings code's messages.
 */
#include "notifier/settings/SettingsLog.h"

Q_LOGGING_CATEGORY(lcSettings, "qorva.notifier.settings")
