// The generated game of the session benchmark: 20,000 files, about 1 GB, laid out like an
// install (data\db tables, ui pictures, sound effects, background music, map tiles, models,
// textures, effects, scripts and a few files in the game folder). Most files are small (1 to
// 50 KB), a few hundred are several MB. Contents compress like real data: tables and scripts
// are text, pictures, models and maps half noise and half text, sound and music noise (they
// are compressed formats already).
//
// GenerateGame() writes it below `root` (made if missing); the same tree every time (fixed
// seeds). With `divisor` above 1, every group has that many times fewer files (a quick try, or
// a run under a profiler). False when a file cannot be written. Single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>

namespace session_bench {

struct GameTreeSize {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

bool GenerateGame(const std::filesystem::path& root, int divisor, GameTreeSize* size);

}  // namespace session_bench
