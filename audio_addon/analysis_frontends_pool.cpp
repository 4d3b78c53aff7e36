#include "audio_addon/analysis_frontends_pool.h"

namespace lumbra::audio {

AnalysisFrontendsPool& AnalysisFrontendsPool::instance() {
  // Never destroyed: computes on worker threads may still return bundles
  // while the process exits.
  static auto* pool = new AnalysisFrontendsPool();
  return *pool;
}

std::unique_ptr<cadrel::AnalysisFrontends> AnalysisFrontendsPool::take() {
  std::lock_guard lock(mutex_);
  if (!idle_.empty()) {
    auto frontends = std::move(idle_.back());
    idle_.pop_back();
    return frontends;
  }
  // Room for every bundle in existence, so that putting one back never
  // allocates and a borrow can always end.
  idle_.reserve(built_ + 1);
  auto frontends = std::make_unique<cadrel::AnalysisFrontends>(cadrel::AnalysisFrontends::create());
  ++built_;
  return frontends;
}

void AnalysisFrontendsPool::put_back(
    std::unique_ptr<cadrel::AnalysisFrontends> frontends) noexcept {
  if (!frontends) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(frontends));
}

}  // namespace lumbra::audio
