#pragma once

#include <QtGlobal>

// Asks the system to back a large buffer that is about to be written with huge pages. The command
// text that carries a file is tens of megabytes written once; on small pages the page faults alone
// cost more than building it. Only advice: nothing changes where the system ignores it.
void preferHugePages(void* data, qsizetype bytes);
