/*
 * Computes match rewards and prices from the arguments alone, except that the win rule also reads
 * the shipped manifest's rating table.
 */
#include "protocol/MatchRules.h"

#include "protocol/LevelManifest.h"

namespace MatchRules {

int32_t lossRating(int32_t level) {
    if (level >= 2 && level <= 4) return -3;
    if (level >= 5 && level <= 8) return -4;
    if (level >= 9 && level <= 11) return -5;
    return -2;
}

int32_t winRating(int32_t level, int32_t rating) {
    const auto& table = LevelManifest::shipped().ratingTable();
    // Level 3 is measured against entry 4; a negative level uses entry 0, and levels without a
    // next entry use the last one.
    const size_t next = level < 0 ? 0 : static_cast<size_t>(level) + 1;
    const int32_t threshold = next < table.size() ? table[next] : table.back();
    return rating < threshold ? kWinRating : kSmallRating;
}

int32_t matchGold(int32_t score, bool won, bool doubled) {
    const int32_t gold = score * 10 + (won ? 50 : 0);
    return doubled ? gold * 2 : gold;
}

int32_t skinPrice(int32_t id) {
    // Integer division picks the group: skin 250 gives 2, so 3000.
    return id >= kFirstGoldSkin && id <= kLastGoldSkin ? (id / 100) * 1000 + 1000 : 0;
}

}  // namespace MatchRules
