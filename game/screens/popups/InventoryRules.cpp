/*
 * Sorts skins into display groups and decides what each slot shows, from plain values alone.
 * build() ties the helpers together: groupOf() picks the group, then ratingFor() or priceOf()
 * gives the number shown on a skin that is not owned.
 */
#include "game/screens/popups/InventoryRules.h"

#include <algorithm>

#include "game/online/UserDataProxy.h"
#include "protocol/MatchRules.h"

int InventoryRules::groupOf(int id) {
    // The lower bound matters: -5 / 100 is 0 in C++, which would put a negative id into group 0.
    return id >= 0 && id < kGroups * 100 ? id / 100 : -1;
}

int InventoryRules::priceOf(int id) {
    return MatchRules::skinPrice(id);
}

int InventoryRules::ratingFor(int id) {
    const std::vector<int>& table = UserDataProxy::ratingTable();
    return id >= 0 && static_cast<size_t>(id) < table.size() ? table[static_cast<size_t>(id)] : -1;
}

std::vector<InventoryRules::Group> InventoryRules::build(
    const std::map<int, bool>& skins, int current, int gold,
    const std::function<void(std::vector<int>&)>& shuffle) {
    std::vector<Group> groups(kGroups);
    for (int g = 0; g < kGroups; ++g) {
        std::vector<int> owned, others;
        for (const auto& [id, isOwned] : skins) {
            // An id outside the groups, such as 400, gives -1, matches no g and appears nowhere.
            // The map is sorted, so both lists come out ascending.
            if (groupOf(id) != g) continue;
            (isOwned ? owned : others).push_back(id);
        }
        if (g > 0 && shuffle) shuffle(others);
        Group& group = groups[static_cast<size_t>(g)];
        for (int id : owned) group.push_back({id, id == current ? State::Current : State::Owned, 0});
        for (int id : others) {
            if (g == 0) {
                group.push_back({id, State::RatingLocked, ratingFor(id)});
            } else {
                const int price = priceOf(id);
                // Gold equal to the price is enough.
                group.push_back({id, gold >= price ? State::ForSale : State::TooExpensive, price});
            }
        }
    }
    return groups;
}
