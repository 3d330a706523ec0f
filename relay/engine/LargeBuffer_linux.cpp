/*
 * Rounds the buffer inward to whole pages and asks for huge pages on that span only.
 */
#include "relay/engine/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void preferHugePages(void* data, qsizetype bytes) {
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(data);
    // E.g. 4096-byte pages, begin 5000, 20000 bytes: the advised span is 8192 to 24576.
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(bytes)) & ~(pageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
