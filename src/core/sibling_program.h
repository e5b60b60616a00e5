#pragma once

#include <QString>

namespace locations {

// A program installed beside this one (under /opt/zadeviv once installed, in bin/ of a build), by its
// file name. Never found on the search path or through the environment: only the folder of the running
// binary, which no outside party chooses.
QString sibling_program(const QString& name);
// Test programs live in a folder of their own; they point here at the folder of the build's programs.
void set_sibling_dir_for_tests(const QString& dir);

}  // namespace locations
