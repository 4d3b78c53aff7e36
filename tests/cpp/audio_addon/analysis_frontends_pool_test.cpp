/*
 * Tests AnalysisFrontendsPool, which lends AnalysisFrontends bundles through take and gets them
 * back through put_back, and the BorrowedFrontends guard that pairs a take with its return. The
 * pool is expected to lend the most recently returned bundle first and to build a new one only
 * when none is idle, so it grows to the peak number of overlapping borrows. The guard must return
 * its bundle even when its scope ends with an exception.
 */
#include "audio_addon/analysis_frontends_pool.h"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lumbra::audio {
namespace {

TEST(AnalysisFrontendsPool, LendsTheLastBundlePutBackAndBuildsOnlyWhenNoneIsIdle) {
  AnalysisFrontendsPool pool;
  auto first = pool.take();
  auto second = pool.take();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  // A freshly built bundle comes with a 512-entry onset window and 128 mel filters.
  EXPECT_EQ(first->onset_window.size(), 512u);
  EXPECT_EQ(first->mel_filters.size(), 128u);
  const auto* first_address = first.get();
  const auto* second_address = second.get();
  pool.put_back(std::move(first));
  pool.put_back(std::move(second));
  // second went back last, so it is lent first, and first comes after it.
  auto reused = pool.take();
  EXPECT_EQ(reused.get(), second_address);
  auto next = pool.take();
  EXPECT_EQ(next.get(), first_address);
}

TEST(AnalysisFrontendsPool, GrowsToTheLargestNumberOfSimultaneousBorrows) {
  AnalysisFrontendsPool pool;
  constexpr int kThreads = 3;
  std::barrier all_borrowed(kThreads);
  std::vector<const cadrel::AnalysisFrontends*> lent(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      BorrowedFrontends frontends(pool);
      lent[i] = &*frontends;
      all_borrowed.arrive_and_wait();  // every borrow overlaps every other
    });
  for (auto& thread : threads) thread.join();
  // The barrier holds every thread until all three have borrowed, so three distinct bundles had to
  // exist at once.
  EXPECT_EQ(std::set(lent.begin(), lent.end()).size(), 3u);
  // All three are idle now; three more borrows build nothing new.
  std::set<const cadrel::AnalysisFrontends*> again;
  std::vector<std::unique_ptr<cadrel::AnalysisFrontends>> held;
  for (int i = 0; i < kThreads; ++i) {
    held.push_back(pool.take());
    again.insert(held.back().get());
  }
  EXPECT_EQ(again, std::set(lent.begin(), lent.end()));
  for (auto& frontends : held) pool.put_back(std::move(frontends));
}

TEST(BorrowedFrontends, PutsTheBundleBackWhenTheComputationThrows) {
  AnalysisFrontendsPool pool;
  const cadrel::AnalysisFrontends* lent = nullptr;
  try {
    BorrowedFrontends frontends(pool);
    lent = &*frontends;
    throw std::runtime_error("computation failed");
  } catch (const std::runtime_error&) {
  }
  auto again = pool.take();
  EXPECT_EQ(again.get(), lent);
  pool.put_back(std::move(again));
}

}  // namespace
}  // namespace lumbra::audio
