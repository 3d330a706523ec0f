#include "common/process/ProcessTable.h"
