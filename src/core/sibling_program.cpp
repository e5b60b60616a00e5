/*
 * Joins a folder and a file name into a program's path; the folder is the running binary's, looked
 * up once at the first call, unless an override is set, and one lock guards both.
 */
#include "sibling_program.h"

#include <mutex>

#include "os.h"

namespace locations {

namespace {
std::mutex sibling_dir_lock;
QString sibling_dir_override;
}  // namespace

QString sibling_program(const QString& name) {
    std::lock_guard guard(sibling_dir_lock);
    static const QString dir = os::executable_dir();
    return (sibling_dir_override.isEmpty() ? dir : sibling_dir_override) + QLatin1Char('/') + name;
}

void set_sibling_dir_for_tests(const QString& dir) {
    std::lock_guard guard(sibling_dir_lock);
    sibling_dir_override = dir;
}

}  // namespace locations
