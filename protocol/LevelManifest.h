#pragma once

#include <string>
#include <vector>

// One graded seed run of a level: an opponent a fresh server hands out before players have stored runs.
struct LevelSeed {
    std::string grade;  // "beginner", "medium", "fast"
    std::string file;   // a file name of the seed directory
    std::string name;   // the opponent's name
    int rating = 0;     // where the run stands on the server's rating scale
};

// One level: its files, its title and its ring row, its constellation on the menu and its seed runs.
struct LevelEntry {
    int id = 0;
    std::string scene;   // "level<id>.json"
    std::string layout;  // "level_<id>.csb"
    std::string title;   // the title's text key
    // Rings on the level that light each star of its constellation; the last is the level's full number.
    std::vector<int> rings;
    // The stars on the menu picture (340 x 340 points, y down), in star order.
    std::vector<std::pair<float, float>> constellation;
    std::vector<LevelSeed> seeds;
};

// The level manifest (content/levels/levels.json): the rating table and every level, in order. It is the one
// place that says how many levels there are; the game, the server and the tools read it. Immutable once
// read; any thread may read it.
class LevelManifest {
public:
    // The manifest the program was built with.
    static const LevelManifest& shipped();
    // Reads a manifest's JSON text; false with what is wrong in `error` (nothing is half read).
    static bool parse(const std::string& text, LevelManifest& out, std::string& error);

    // Entry i: the rating at which level i opens and skin i unlocks.
    const std::vector<int>& ratingTable() const { return _ratings; }
    const std::vector<LevelEntry>& levels() const { return _levels; }
    int levelCount() const { return static_cast<int>(_levels.size()); }
    // The level with this id, or null.
    const LevelEntry* level(int id) const;
    // The rating at which the level opens (0 for a level without an entry in the rating table).
    int openingRating(int id) const;
    // The level's full number of rings (0 for an unknown level).
    int fullRings(int id) const;

private:
    std::vector<int> _ratings;
    std::vector<LevelEntry> _levels;
};
