// One AnalysisFrontends for every analysis test: building it plans four FFTs
// and the mel filterbank, too costly to repeat per test. The tests run one at
// a time, so lending it to each in turn keeps to its contract.
#pragma once

#include "cadrel/analysis/analysis_frontends.h"

namespace cadrel::testing {

inline AnalysisFrontends& shared_frontends() {
  static AnalysisFrontends frontends = AnalysisFrontends::create();
  return frontends;
}

}  // namespace cadrel::testing
