#pragma once

// The program from start to the end of its event loop; gives the process's exit status.
int run_program(int argc, char** argv);
