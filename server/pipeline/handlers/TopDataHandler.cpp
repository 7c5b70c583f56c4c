#include "server/pipeline/handlers/TopDataHandler.h"

#include "engine/base/Log.h"
#include "protocol/CmdData.h"
#include "protocol/UserTopRatingData.h"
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
        CmdData* answer = CmdData::create();
        answer->setCommand_id(wireId(CommandId::TopData));
        auto addRow = [&](const BoardEntry& entry) {
            UserTopRatingData* row = UserTopRatingData::create();
            row->setLevel(level);
            if (level >= 0) row->setTime(entry.timeMs);
            row->setRating(entry.rating);
            row->setPlace(entry.place);
            row->setLastPlace(static_cast<int32_t>(rows->total));
            row->setWorldDataId(entry.runId);
            row->setUserData(Replies::publicProfile(entry.profile));
            answer->addTopRatingData(row);
        };
        for (const BoardEntry& entry : rows->rows) addRow(entry);
        // Players outside the top rows still see where they stand, as the last row.
        if (rows->own && rows->own->place > static_cast<int32_t>(rows->rows.size())) addRow(*rows->own);
        return answer->toJsonText();
    }});
    return true;
}
