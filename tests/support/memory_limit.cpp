/*
 * Reads the current address space size from /proc and sets the process limit just above it.
 */
#include "memory_limit.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace test_support {

bool limit_memory_growth(std::size_t more_bytes) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) != 0) continue;
        // The size is given in kB: "VmSize: 2048 kB" becomes 2097152 bytes.
        const rlim_t mapped = std::stoull(line.substr(7)) * 1024;
        const rlimit limit{mapped + more_bytes, mapped + more_bytes};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    return false;
}

}  // namespace test_support
