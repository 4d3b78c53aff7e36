// The process-wide pool of idle AnalysisFrontends. Building a bundle plans
// four FFTs and the mel filterbank, so bundles are kept and lent to one
// analysis or spectrogram computation at a time. The pool grows to the
// largest number of computations that ran at once and never shrinks.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"

namespace lumbra::audio {

class AnalysisFrontendsPool {
 public:
  // The one pool of the process, created on first use and never destroyed.
  static AnalysisFrontendsPool& instance();

  // The last bundle put back, or a new one when none is idle. The lock is
  // held while building, so every other taker and returner waits meanwhile.
  std::unique_ptr<cadrel::AnalysisFrontends> take();
  void put_back(std::unique_ptr<cadrel::AnalysisFrontends> frontends) noexcept;

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<cadrel::AnalysisFrontends>> idle_;  // last in, first out
  std::size_t built_ = 0;
};

// A bundle borrowed for one computation: put back when the borrow ends, on
// every path, failures and exceptions included. The pool's lock is held only
// while taking and returning, never while the bundle is in use.
class BorrowedFrontends {
 public:
  explicit BorrowedFrontends(AnalysisFrontendsPool& pool = AnalysisFrontendsPool::instance())
      : pool_(pool), frontends_(pool.take()) {}
  BorrowedFrontends(const BorrowedFrontends&) = delete;
  BorrowedFrontends& operator=(const BorrowedFrontends&) = delete;
  ~BorrowedFrontends() { pool_.put_back(std::move(frontends_)); }

  cadrel::AnalysisFrontends& operator*() { return *frontends_; }
  cadrel::AnalysisFrontends* operator->() { return frontends_.get(); }

 private:
  AnalysisFrontendsPool& pool_;
  std::unique_ptr<cadrel::AnalysisFrontends> frontends_;
};

}  // namespace lumbra::audio
