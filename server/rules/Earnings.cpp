/*
 * Tallies what accepted matches may have earned and holds a client's profile to that tally.
 * forMatch gives the upper bound for one match, add accumulates the bounds, and toText and
 * fromText carry the tally to and from its stored form. clampProfile then rewrites the sent
 * profile in place, in an order that matters: the rating is settled before the skins it unlocks,
 * and skins are paid for before the remaining gold is capped.
 */
#include "server/rules/Earnings.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/base/Values.h"
#include "protocol/LevelManifest.h"
#include "protocol/MatchRules.h"
#include "protocol/UserData.h"

namespace {

// Far beyond anything a player earns, far below overflow.
constexpr int64_t kSaturation = 100000000;

// The sum is formed in 64 bits, so it cannot overflow before the clamp brings it into range.
int32_t saturatedSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, -kSaturation, kSaturation));
}

// The number of a skin key in its one canonical decimal form, or -1.
int32_t skinId(const std::string& key) {
    // Refusing a leading zero keeps "7" and "07" from both naming skin 7, and three digits keep
    // the id below 1000.
    if (key.empty() || key.size() > 3 || (key.size() > 1 && key[0] == '0')) return -1;
    int32_t id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

}  // namespace

// A rating of 5, money of 60 and rings {0, 2} become "5;60;0,2".
std::string Earnings::toText() const {
    std::string text = std::to_string(rating) + ";" + std::to_string(money) + ";";
    for (size_t i = 0; i < rings.size(); ++i) text += (i ? "," : "") + std::to_string(rings[i]);
    return text;
}

Earnings Earnings::fromText(const std::string& text) {
    Earnings out;
    const size_t first = text.find(';');
    // A missing first separator makes this npos as well, so the single test below covers both.
    const size_t second = first == std::string::npos ? first : text.find(';', first + 1);
    if (second == std::string::npos) return out;
    out.rating = std::atoi(text.substr(0, first).c_str());
    out.money = std::atoi(text.substr(first + 1, second - first - 1).c_str());
    size_t at = second + 1;
    // The limit of 100 levels bounds the vector however long the text is.
    while (at < text.size() && out.rings.size() < 100) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        out.rings.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return out;
}

void Earnings::add(const Earnings& other) {
    rating = saturatedSum(rating, other.rating);
    money = saturatedSum(money, other.money);
    // Tallies differ in length because forMatch stops at the level played; the shorter one is
    // filled with zeros.
    if (rings.size() < other.rings.size()) rings.resize(other.rings.size(), 0);
    for (size_t i = 0; i < other.rings.size(); ++i) rings[i] = saturatedSum(rings[i], other.rings[i]);
}

bool Earnings::empty() const {
    return rating == 0 && money == 0 && std::all_of(rings.begin(), rings.end(), [](int32_t r) { return r == 0; });
}

namespace EarningRules {

int32_t ratingThreshold(size_t index) {
    const std::vector<int>& table = LevelManifest::shipped().ratingTable();
    // An index past the end gets the last threshold, which requires a table that is not empty.
    return index < table.size() ? table[index] : table.back();
}

int32_t fullRings(int32_t level) {
    return LevelManifest::shipped().fullRings(level);
}

int32_t skinPrice(int32_t id) {
    return MatchRules::skinPrice(id);
}

bool isKnownSkin(int32_t id) {
    const auto ratingSkins = static_cast<int32_t>(LevelManifest::shipped().ratingTable().size());
    return (id >= 0 && id < ratingSkins) || (id >= MatchRules::kFirstGoldSkin && id <= MatchRules::kLastGoldSkin);
}

Earnings forMatch(int32_t level, int32_t score, int32_t rating, bool doubleValue) {
    Earnings out;
    // The opponent's score is not known here, so a single point is enough to allow for a win.
    const bool mayHaveWon = score >= 1;
    if (mayHaveWon) out.rating = MatchRules::winRating(level, rating);
    out.money = MatchRules::matchGold(score, mayHaveWon, doubleValue);
    // Level 3 with score 2 gives {0, 0, 0, 2}. The level is used as an index, so it must not be
    // negative.
    out.rings.assign(static_cast<size_t>(level) + 1, 0);
    out.rings[static_cast<size_t>(level)] = score;
    return out;
}

void clampProfile(const UserData& stored, const Earnings& earned, UserData& sent, std::vector<std::string>& notes) {
    sent.setDoubleValue(stored.getDoubleValue());

    // With 100 stored and 10 earned, a sent 150 becomes 110 and is noted, while a negative rating
    // becomes 0 without a note.
    const int32_t maxRating = saturatedSum(stored.getRating(), earned.rating);
    if (sent.getRating() > maxRating) notes.push_back("rating above what was earned");
    sent.setRating(std::clamp(sent.getRating(), 0, std::max(0, maxRating)));

    // Rings: as many levels as the stored profile has (a profile stored before the game had all its levels
    // grows to the manifest's count), each no higher than earned.
    engine::Array* storedRings = stored.getRings();
    engine::Array* rings = engine::Array::create();
    bool ringsClamped = false;
    const size_t levels = std::max(storedRings->count(), static_cast<size_t>(LevelManifest::shipped().levelCount()));
    for (size_t level = 0; level < levels; ++level) {
        const int32_t before = stored.getRings(static_cast<int>(level));
        const int32_t gain = level < earned.rings.size() ? earned.rings[level] : 0;
        // A level absent from the sent profile falls back to its stored rings instead of dropping
        // to 0.
        const int32_t wanted = level < sent.getRings()->count() ? sent.getRings(static_cast<int>(level)) : before;
        const int32_t allowed = std::clamp(wanted, 0, std::max(0, saturatedSum(before, gain)));
        if (allowed != wanted) ringsClamped = true;
        rings->addObject(engine::Integer::create(allowed));
    }
    // Counted before setRings replaces the array. A sent length equal to either the stored count
    // or the full count is normal and gets no note.
    const size_t sentLevels = sent.getRings()->count();
    if (ringsClamped || (sentLevels != storedRings->count() && sentLevels != levels))
        notes.push_back("rings above what was earned");
    sent.setRings(rings);

    // Skins: every known id of either profile; unlocked when it was, when the rating reaches it, or when the
    // gold pays for it.
    std::map<int32_t, std::string> keys;
    std::set<int32_t> wasUnlocked, wantsUnlocked;
    bool unknown = false;
    auto collect = [&](const UserData& profile, std::set<int32_t>& unlocked) {
        engine::Dictionary* skins = profile.getSkins();
        for (const std::string& key : skins->allKeys()) {
            const int32_t id = skinId(key);
            // A malformed key has id -1, which is not a known skin, so it is left out in the same
            // way.
            if (!isKnownSkin(id)) {
                unknown = true;
                continue;
            }
            keys.emplace(id, key);
            if (skins->boolForKey(key)) unlocked.insert(id);
        }
    };
    collect(stored, wasUnlocked);
    collect(sent, wantsUnlocked);
    if (unknown) notes.push_back("unknown skins left out");
    // This is one purse for the whole loop below: each skin bought lowers what is left for the
    // next and for the final gold.
    int64_t available = int64_t(stored.getMoney()) + earned.money;
    engine::Dictionary* skins = engine::Dictionary::create();
    bool skinsClamped = false;
    for (const auto& [id, key] : keys) {
        // A skin unlocked in the stored profile stays unlocked at no cost, even when the client
        // sends it as locked.
        bool unlocked = wasUnlocked.count(id) > 0;
        if (!unlocked && wantsUnlocked.count(id)) {
            if (id < 100) {
                // The sent rating has already been clamped above, so an inflated claim unlocks
                // nothing.
                unlocked = sent.getRating() >= ratingThreshold(static_cast<size_t>(id));
            } else if (skinPrice(id) <= available) {
                // With 500 gold and two wanted skins at 300 each, the lower id is bought, 200 is
                // left and the other stays locked.
                available -= skinPrice(id);
                unlocked = true;
            }
            if (!unlocked) skinsClamped = true;
        }
        skins->setObject(engine::Bool::create(unlocked), key);
    }
    if (skinsClamped) notes.push_back("skins neither earned nor paid for");
    sent.setSkins(skins);

    // The cap is what remains after the purchases, so a client that unlocks a skin without
    // lowering its gold is cut back here.
    const int32_t maxMoney = static_cast<int32_t>(std::clamp<int64_t>(available, 0, kSaturation));
    if (sent.getMoney() > maxMoney) notes.push_back("gold above what was earned");
    sent.setMoney(std::clamp(sent.getMoney(), 0, maxMoney));

    // Skin 0 is every player's from the start.
    if (sent.getSkin() != 0 && !sent.getSkinUnlock(sent.getSkin())) {
        notes.push_back("current skin not unlocked");
        // The stored skin is the fallback if the stored profile has it unlocked, otherwise skin 0.
        sent.setSkin(stored.getSkinUnlock(stored.getSkin()) ? stored.getSkin() : 0);
    }
}

}  // namespace EarningRules
