#include <cstdio>
#include <cstring>

#include "startup.h"
#include "zadeviv_version.h"

int main(int argc, char** argv) {
    // Answered before anything else starts, so it needs neither a display nor the program's files.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zadeviv %s\n", ZADEVIV_VERSION);
        return 0;
    }
    return run_program(argc, argv);
}
