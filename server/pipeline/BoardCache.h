#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/pipeline/Replies.h"
#include "server/storage/Store.h"

// The top rows of a board and its number of ranked players, as one read found them; what others see of
// each row's player is made once, on the first thread that writes the board out. Shared read-only.
struct KeptBoard {
    std::vector<BoardEntry> rows;
    int64_t total = 0;

    // The rows as they are shown (publicProfileText). Any thread with an autorelease pool.
    const std::vector<Replies::BoardRow>& shownRows() const {
        std::call_once(_shownOnce, [this]() {
            _shown.reserve(rows.size());
            for (const BoardEntry& entry : rows) _shown.push_back(shown(entry));
        });
        return _shown;
    }
    static Replies::BoardRow shown(const BoardEntry& entry) {
        return {entry.timeMs, entry.rating, entry.place, entry.runId, Replies::publicProfileText(entry.profile)};
    }

private:
    mutable std::once_flag _shownOnce;
    mutable std::vector<Replies::BoardRow> _shown;
};

// Each level board's top rows in memory, under the board stamp they stood on (Store::boardStamp): while the
// database holds the same stamp, the rows are the board's, whichever process changed what since. One per
// command processor (its store thread only).
class BoardCache {
public:
    // The rows kept for `level` under `stamp`, or null.
    std::shared_ptr<const KeptBoard> find(int32_t level, const std::string& stamp) const {
        auto found = _levels.find(level);
        return found != _levels.end() && found->second.stamp == stamp ? found->second.board : nullptr;
    }
    void keep(int32_t level, std::string stamp, std::shared_ptr<const KeptBoard> board) {
        _levels[level] = {std::move(stamp), std::move(board)};
    }

private:
    struct Entry {
        std::string stamp;
        std::shared_ptr<const KeptBoard> board;
    };
    std::map<int32_t, Entry> _levels;
};
