#pragma once

#include <string>

#include "core/error.h"

namespace store {

// A store written by a newer program: this one does not know its tables, and a write could damage them.
class StoreTooNew : public core::Error {
  public:
    StoreTooNew(int found, int known, std::source_location where = std::source_location::current())
        : core::Error("the store has schema version " + std::to_string(found) +
                          ", this program knows up to " + std::to_string(known),
                      where),
          found_(found),
          known_(known) {}
    int found() const { return found_; }
    int known() const { return known_; }

  private:
    int found_;
    int known_;
};

}  // namespace store
