/*
 * Captures the call stack when an Error is constructed and turns exceptions into log text. The
 * constructor stores the place and the stack in trace_, and describe_exception later appends that
 * trace for an Error, while other exceptions give only type and message.
 */
#include "error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace core {

namespace {

// Turns "app(_ZN4core3fooEv+0x1f)" into "app(core::foo()+0x1f)"; a frame it cannot read comes back
// unchanged.
std::string demangled_frame(const char* symbol) {
    // Frames look like "binary(mangled+0x1f) [0x...]".
    std::string text(symbol);
    auto open = text.find('(');
    // Searching from the bracket on skips a plus sign in the path.
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) return text;
    return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

std::string current_stack() {
    void* frames[48];
    int count = backtrace(frames, 48);
    // backtrace_symbols returns one allocated block, so a single free releases all the texts; it
    // may be null, which the loop checks.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string stack = "Traceback (most recent call first):";
    // Frame 0 is this function.
    for (int i = 1; i < count && symbols; ++i) stack += "\n  " + demangled_frame(symbols.get()[i]);
    return stack;
}

// The default argument is evaluated at the caller, so where names the throwing line.
Error::Error(const std::string& message, std::source_location where) : std::runtime_error(message) {
    trace_ = std::string("raised in ") + where.function_name() + " (" + where.file_name() + ":" +
             std::to_string(where.line()) + ")\n" + current_stack();
}

std::string describe_exception(const std::exception& error) {
    std::string text = std::string(typeid(error).name()) + ": " + error.what();
    if (auto* own = dynamic_cast<const Error*>(&error)) text += "\n" + own->trace();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    // The text still begins with the raw type name, so exactly that length is replaced.
    if (status == 0 && name) text.replace(0, std::string(typeid(error).name()).size(), name.get());
    return text;
}

}  // namespace core
