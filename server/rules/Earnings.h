#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UserData;

// What the matches the server accepted since a profile was last stored may have earned: the most rating,
// gold and rings per level a 1280 may add to the stored profile. Kept per account in the database as text.
struct Earnings {
    int32_t rating = 0;
    int32_t money = 0;
    // Rings per level (index = level).
    std::vector<int32_t> rings;

    // The text form stored in the database ("rating;money;r0,r1,..."); fromText of a bad text is empty.
    std::string toText() const;
    static Earnings fromText(const std::string& text);
    // Adds `other` (sums saturate far below the 32-bit range).
    void add(const Earnings& other);
    bool empty() const;
};

// The game's rules of what a match earns and what skins cost, as the server applies them. Any thread.
namespace EarningRules {

// The rating at which level i opens and skin i unlocks (13 entries).
int32_t ratingThreshold(size_t index);
// The full number of rings of a level (0 for levels without a ring row).
int32_t fullRings(int32_t level);
// The gold price of skin `id` (100..399), 0 for skins that are not bought.
int32_t skinPrice(int32_t id);
// True for the ids a profile may hold: 0..12 (unlocked by rating) and 100..399 (bought with gold).
bool isKnownSkin(int32_t id);

// The most one accepted run on `level` with `score` points may earn a player of `rating`: the rating of a
// win (30 below the next level's threshold, 5 above), the gold of a win (score x 10 + 50, doubled with the
// double-value flag) and `score` rings. A run below 3 points may still be a win on time (2-1, 1-0).
Earnings forMatch(int32_t level, int32_t score, int32_t rating, bool doubleValue);

// Clamps the profile a client sent (`sent`) to what the stored profile plus `earned` allows: rating, gold
// and rings no higher than earned; skins only those known, unlocked by the final rating or paid for (in
// ascending id order) from the gold available; the current skin an unlocked one; the double-value flag
// the stored one. Each clamp adds a short note (no client data) to `notes`.
void clampProfile(const UserData& stored, const Earnings& earned, UserData& sent, std::vector<std::string>& notes);

}  // namespace EarningRules
