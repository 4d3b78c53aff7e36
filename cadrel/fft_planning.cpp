#include "cadrel/fft_planning.h"

namespace cadrel {

std::mutex& fft_planning_mutex() {
  static std::mutex mutex;  // built on first use: no init-order question
  return mutex;
}

}  // namespace cadrel
