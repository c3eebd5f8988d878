// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Large buffers of the registry layer: a registry file of hundreds of megabytes and its index
// would otherwise be faulted in 4 KiB at a time, which costs more than reading them.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace velmora::platform {

// Asks for huge pages for the whole 2 MiB stretches of [data, data + size) that nothing has
// touched yet. Only advice: where the kernel has none to give, small pages serve as before.
inline void adviseHugePages(void* data, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    if (size < 2 * kHuge) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace velmora::platform
