#pragma once

#include <cstdint>

// Memory of the client's processes, its cap, and the end of a process that
// passed it: what the web engine's watch asks of the system. A process is
// named by its id; 0 names this process.
class TProcessMemory
{
public:
    // Resident memory in KiB, or -1 when the process is gone.
    static int64_t ResidentKib(int64_t pid);
    // Private writable memory (data, heap, anonymous mappings) in KiB, or -1
    // when the process is gone.
    static int64_t DataKib(int64_t pid);
    // Caps the process's private writable memory at `kib`: past it, its
    // allocations fail. False when the system refuses.
    static bool LimitData(int64_t pid, int64_t kib);
    // Ends the process at once; it gets no chance to object.
    static void Kill(int64_t pid);
};
