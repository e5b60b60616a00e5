#pragma once

#include <cstddef>

namespace test_support {

// Caps this process's address space at what it has mapped now plus `more_bytes`, so a test of an input
// without bound fails by running out of memory instead of taking the machine's. For child processes only.
bool limit_memory_growth(std::size_t more_bytes);

}  // namespace test_support
