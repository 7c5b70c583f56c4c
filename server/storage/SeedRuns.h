#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Store;
struct SeedRecord;

// The opponents a fresh server hands out before any player has stored a run: several runs per level, graded
// by rating (a beginner's, a medium one, the full autopilot's), listed per level in the level manifest and
// found in the seed directory.
// A recorded autopilot run "seed_<level>.json" (a saved, mirrored run's JSON text, plain or zlib-compressed,
// as `pendula-tool level play --record` writes it) from the seed directory is used when present; otherwise
// the run follows a scripted path: a racer swinging from rope to rope up the level, fetching and scoring
// three stars. Main thread of the server, before the store worker starts.
class SeedRuns {
public:
    // The levels seeded when none are named: every level of the level manifest.
    static std::vector<int32_t> defaultLevels();

    // The seed of `level`: from `directory` when it holds a recorded run for it, else scripted.
    static SeedRecord make(int32_t level, const std::string& directory);
    // The graded seeds of `level` that the level manifest lists (each with its grade, file in `directory`,
    // opponent name and rating) and whose runs pass the server's checks; when there are none, the one seed
    // of make().
    static std::vector<SeedRecord> graded(int32_t level, const std::string& directory);
    // The scripted run of `level` as JSON text, mirrored for the opponent's side like every stored run.
    static std::string scriptedRun(int32_t level);

    // Stores the graded seeds of each level that has none yet (or of every level, with `replace`, dropping
    // the level's earlier seeds). False, with `error` set, when the database fails.
    static bool plant(Store& store, const std::vector<int32_t>& levels, const std::string& directory,
                      bool replace, std::string& error);
};
