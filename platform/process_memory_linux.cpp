/*
 * Reads memory figures from a process's /proc status file, caps its data size and kills it.
 * ResidentKib and DataKib both go through StatusKib. StatusKib takes the number after a field-name
 * prefix, or -1 when the file or field is missing. A pid of 0 reads this process's own file.
 */
#include "platform/process_memory.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// One "Name:   1234 kB" line of /proc/<pid>/status.
int64_t StatusKib(int64_t pid, const char* field)
{
    const std::string path =
        pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status";
    FILE* status = std::fopen(path.c_str(), "re");
    if (!status)
        return -1;
    const size_t length = std::strlen(field);
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) {
            // strtoll skips the spaces and stops at " kB", so "VmRSS:   1234 kB" gives 1234.
            kib = std::strtoll(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

} // namespace

int64_t TProcessMemory::ResidentKib(int64_t pid)
{
    return StatusKib(pid, "VmRSS:");
}

int64_t TProcessMemory::DataKib(int64_t pid)
{
    return StatusKib(pid, "VmData:");
}

// RLIMIT_DATA counts every private writable mapping (since Linux 4.7), so it
// bounds heap, anonymous mappings and buffers alike, not only brk.
bool TProcessMemory::LimitData(int64_t pid, int64_t kib)
{
    rlimit limit{};
    // Setting both the soft and the hard limit keeps the process from raising the cap back.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(kib) * 1024;
    return pid > 0 && ::prlimit(static_cast<pid_t>(pid), RLIMIT_DATA, &limit, nullptr) == 0;
}

void TProcessMemory::Kill(int64_t pid)
{
    // Pid 0 and this process itself are never killed.
    if (pid > 0 && pid != ::getpid())
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}
