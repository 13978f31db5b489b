// Counts the allocations a test program makes through operator new. The .cpp replaces the
// global operator new and delete for the whole program, so it is compiled into the program
// that wants the count (never into a library every test links).
#pragma once

#include <cstddef>

namespace vx::test {

// How many allocations the program has made through operator new so far.
size_t Allocations();

} // namespace vx::test
