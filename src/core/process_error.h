#pragma once

#include "error.h"

// Failures of a child process, by kind, so a job can tell a hung tool from a broken one.
// The family is kept in one header: each kind is a one-line subclass.
namespace core {

// The program could not be started.
class ProcessError : public Error {
  public:
    using Error::Error;
};

// The child showed no output and no progress for its stall limit; it was killed with its group.
class ProcessStalled : public ProcessError {
  public:
    using ProcessError::ProcessError;
};

// The child ran past its whole-run limit; it was killed with its group.
class ProcessOverran : public ProcessError {
  public:
    using ProcessError::ProcessError;
};

}  // namespace core
