#pragma once

#include "core/error.h"

namespace video {

// An option outside what the chain can do, or an output that would overwrite one of its inputs: nothing is
// built or run.
class OptionError : public core::Error {
  public:
    using core::Error::Error;
};

}  // namespace video
