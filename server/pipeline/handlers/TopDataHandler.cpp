#include "server/pipeline/handlers/TopDataHandler.h"

#include "protocol/CmdData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/BoardCache.h"
#include "server/pipeline/Replies.h"
#include "server/metrics/EventLog.h"

bool TopDataHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/, CmdData& command,
                             AccountRecord& account, ChannelReply& reply, const std::string& peer) const {
    UserWorldData* asked = command.getWorldData();
    const int32_t level = asked ? asked->getLevel() : -1;
    if (level < -1 || level > context.runs.limits().maxLevel) {
        EventLog::note(peer, "dropped envelope 1103 with level %d", level);
        return true;
    }
    // A level's top rows are read again only when its board stamp moved (the stamp first: a change that
    // lands between the two reads is then seen by the next ask).
    std::shared_ptr<const KeptBoard> top;
    std::string stamp;
    Board board;
    if (level >= 0) {
        if (!context.store.boardStamp(level, stamp)) return false;
        if (context.boards) top = context.boards->find(level, stamp);
    }
    if (top) {
        if (!context.store.levelOwnRow(level, account.objectId, top->rows, board.own)) return false;
    } else {
        const bool ok = level < 0 ? context.store.ratingBoard(account.objectId, context.boardSize, board)
                                  : context.store.levelBoard(level, account.objectId, context.boardSize, board);
        if (!ok) return false;
        auto kept = std::make_shared<KeptBoard>();
        kept->rows = std::move(board.rows);
        kept->total = board.total;
        top = kept;
        if (level >= 0 && context.boards) context.boards->keep(level, stamp, top);
    }
    // Players outside the top rows still see where they stand, as the last row.
    std::optional<BoardEntry> own;
    if (board.own && board.own->place > static_cast<int32_t>(top->rows.size())) own = std::move(board.own);
    reply.pending.push_back({[level, top, own]() {
        std::vector<Replies::BoardRow> shown = top->shownRows();
        if (own) shown.push_back(KeptBoard::shown(*own));
        return Replies::boardEnvelope(level, top->total, shown);
    }});
    return true;
}
