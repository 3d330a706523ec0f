#include "notifier/core/CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "qorva.notifier.core")
