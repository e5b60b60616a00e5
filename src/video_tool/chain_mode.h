#pragma once

namespace process {

// The hidden mode the program's processing runs in, one child per job ("zadeviv-process --run-chain"):
// reads one ChainRequest from standard input, runs the libav chain, and speaks video::ChainReport on
// standard output and decoder complaints on standard error. Returns the exit status.
int run_chain_mode();

}  // namespace process
