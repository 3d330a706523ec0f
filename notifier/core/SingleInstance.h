#pragma once

#include "common/process/ProcessTable.h"

// How many notifiers of this user run from `folder` (with its trailing "/"), this one included.
int notifierInstances(const ProcessTable& processos, const QString& folder);
