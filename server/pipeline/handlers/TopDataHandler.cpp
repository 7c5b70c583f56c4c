#include "server/pipeline/handlers/TopDataHandler.h"

#include "engine/base/Log.h"
#include "protocol/CmdData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/Replies.h"

bool TopDataHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/, CmdData& command,
                             AccountRecord& account, ChannelReply& reply, const std::string& peer) const {
    UserWorldData* asked = command.getWorldData();
    const int32_t level = asked ? asked->getLevel() : -1;
    if (level < -1 || level > context.runs.limits().maxLevel) {
        engine::log("%s: dropped envelope 1103 with level %d", peer.c_str(), level);
        return true;
    }
    Board board;
    const bool ok = level < 0 ? context.store.ratingBoard(account.objectId, context.boardSize, board)
                              : context.store.levelBoard(level, account.objectId, context.boardSize, board);
    if (!ok) return false;
    auto rows = std::make_shared<Board>(std::move(board));
    reply.pending.push_back({[level, rows]() {
        std::vector<Replies::BoardRow> shown;
        shown.reserve(rows->rows.size() + 1);
        auto addRow = [&](const BoardEntry& entry) {
            shown.push_back({entry.timeMs, entry.rating, entry.place, entry.runId,
                             Replies::publicProfileText(entry.profile)});
        };
        for (const BoardEntry& entry : rows->rows) addRow(entry);
        // Players outside the top rows still see where they stand, as the last row.
        if (rows->own && rows->own->place > static_cast<int32_t>(rows->rows.size())) addRow(*rows->own);
        return Replies::boardEnvelope(level, rows->total, shown);
    }});
    return true;
}
