#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/pipeline/ReplyCompression.h"

struct RunRecord;

// How a player's run is kept in the runs table: compressed and Base64-encoded behind a marker, so that a
// stored race (about 100 KB of JSON) costs the database log and file a few times less. Behind "z2:" the run
// is kept as it ends the replies that hand it out (Replies::runEnvelopeHead): its JSON string and the two
// braces that close the reply, compressed once as a reply's ending, so that such a reply is joined from
// its head and those bytes without compressing the run again. Rows written before hold "z1:" (the run's
// text compressed) or the plain JSON text, which starts with "{" and is read as it is. Pure functions; any
// thread.
namespace RunText {

// The stored form of the run text `world`; `quoted`, when given, is its JSON string as it came (a valid
// one: the envelope's reader took it), which then need not be written again.
std::string pack(const std::string& world, const std::string& quoted = {});
// The run text of a stored value; nothing when a packed value is damaged.
std::optional<std::string> unpack(const std::string& stored);
// The ending of the replies that carry the run of a stored value; nothing for the forms of older rows (or
// a damaged value), whose replies are written and compressed whole.
std::optional<ReplyCompression::Ending> ending(const std::string& stored);
// What joins the compressed reply `id` (2102, 2104) on `level` that hands out the stored `run` of the
// player whose stored profile is `profile` (PendingMessage::join); none when the run is kept in an older
// form. Any thread with an autorelease pool.
std::function<std::string()> joiner(int32_t id, int32_t level, std::shared_ptr<const RunRecord> run,
                                    const std::string& profile);
// What writes the same reply through the records, for rows of any form (PendingMessage::build). Any thread
// with an autorelease pool.
std::function<std::string()> builder(int32_t id, int32_t level, std::shared_ptr<const RunRecord> run,
                                     const std::string& profile);

}  // namespace RunText
