/*
 * Gives the handlers revision stamps that differ even when one account is stamped twice in a
 * millisecond, and cache lookups that work without a cache.
 */
#include "server/pipeline/CommandHandler.h"

std::string HandlerContext::stamp(AccountRecord& account, int64_t nowMs) {
    account.revision += 1;
    // Revision 4 stamped at time 1000 gives "1000.5".
    account.updated = std::to_string(nowMs) + "." + std::to_string(account.revision);
    return account.updated;
}

ReplyCache::Bytes HandlerContext::cached(const std::string& key) const {
    return replies ? replies->find(key) : nullptr;
}

void CommandHandler::prepare(PreparedEnvelope&, const RunValidator&) const {}
