#pragma once

namespace core {

// Every fixed wait of the program goes through here.
void pause(double seconds);
// Test-only: multiply every pause by this factor (1 is the real pause).
void set_pause_scale_for_tests(double factor);
double pause_scale();

}  // namespace core
