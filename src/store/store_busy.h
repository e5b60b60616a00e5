#pragma once

#include "core/error.h"

namespace store {

// Another program held the store's write lock for longer than a write waits: the same write may work later.
class StoreBusy : public core::Error {
  public:
    using core::Error::Error;
};

}  // namespace store
