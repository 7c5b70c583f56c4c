#pragma once

#include <functional>
#include <map>
#include <vector>

// How the inventory popup lays out the skins: four groups (0 rating skins 0..99, 1..3 gold skins by hundreds),
// owned skins first in ascending order, then the others (ascending in group 0, shuffled in the gold groups),
// three to a row, and what each slot shows. Plain data; any thread.
class InventoryRules {
public:
    // What a slot shows and what a tap on it does.
    enum class State {
        Current,       // owned and chosen: no background, the select mark
        Owned,         // owned: background and select mark; a tap chooses it
        RatingLocked,  // rating group, not owned: its picture, the ring mark and "<rating>+"; no tap
        ForSale,       // gold group, not owned, gold suffices: mystery picture, gold mark, price; a tap buys
        TooExpensive,  // as ForSale, but the gold does not suffice: a tap explains it
    };
    struct Slot {
        int id;
        State state;
        int price;  // gold for a gold skin, the required rating for a rating skin, 0 once owned
    };
    // One group's slots in display order (rows of three are cut from it).
    using Group = std::vector<Slot>;

    static constexpr int kGroups = 4;
    static constexpr int kPerRow = 3;

    // The group of a skin id (its hundreds), or −1 outside 0..399.
    static int groupOf(int id);
    // The gold price of a gold skin: group × 1000 + 1000; 0 for a rating skin.
    static int priceOf(int id);
    // The rating that unlocks rating skin `id` (entry `id` of the rating table); −1 beyond the table.
    static int ratingFor(int id);

    // The four groups from the profile's skins (id → owned), the current skin and the gold. `shuffle` puts
    // the not-owned gold skins of one group in a random order (the popup passes a random shuffle; tests pass
    // none to keep the ascending order).
    static std::vector<Group> build(const std::map<int, bool>& skins, int current, int gold,
                                    const std::function<void(std::vector<int>&)>& shuffle);
};
