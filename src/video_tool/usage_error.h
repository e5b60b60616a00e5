#pragma once

#include "core/error.h"

namespace process {

// The command line itself is wrong: the usage is shown and nothing runs.
class UsageError : public core::Error {
  public:
    using core::Error::Error;
};

}  // namespace process
