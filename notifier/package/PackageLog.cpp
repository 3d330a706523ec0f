/*
 * Defines the logging category for all package download and installation messages.
 */
#include "notifier/package/PackageLog.h"

Q_LOGGING_CATEGORY(lcPackage, "qorva.notifier.package")
