#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace core {

// An error that remembers where it was raised and the call stack at that moment, for the log.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, std::source_location where = std::source_location::current());
    const std::string& trace() const { return trace_; }
    // Adds text for the log only (a tool's whole output, say) while the message stays one readable line.
    void add_log_detail(const std::string& text) { trace_ += "\n" + text; }

  private:
    std::string trace_;
};

// Text for the log: the message, where it arose and the stack when the exception kept one.
std::string describe_exception(const std::exception& error);
std::string current_stack();

}  // namespace core
