// FFTW's planner keeps shared state: creating or destroying a plan must be
// serialised across the whole process, for the double and the single
// precision library alike. Executing a finished plan on caller-owned arrays
// is thread-safe and takes no lock.
#pragma once

#include <mutex>

namespace cadrel {

std::mutex& fft_planning_mutex();

}  // namespace cadrel
