// Hand-set block levels for the stages that read a LevelProfile, written as
// runs of equal blocks so that a test states where the music is loud or
// quiet rather than a level for every block.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "cadrel/analysis/level_profile.h"

namespace cadrel::testing {

struct BlockRun {
  std::size_t blocks;
  double level;
};

// The block levels of the runs, one after another.
inline std::vector<double> blocks(std::initializer_list<BlockRun> runs) {
  std::vector<double> levels;
  for (const BlockRun& run : runs) levels.insert(levels.end(), run.blocks, run.level);
  return levels;
}

// A profile of those blocks with only the reference level set; the floor and
// the thresholds stay 0.
inline LevelProfile profile(std::initializer_list<BlockRun> runs, double reference = 1.0) {
  LevelProfile levels;
  levels.block_levels = blocks(runs);
  levels.reference_level = reference;
  return levels;
}

}  // namespace cadrel::testing
