/*
 * Turns login requests and channel envelopes into replies, keeping the database work apart from
 * the parsing and the writing of texts. An envelope goes through prepare, verify, execute and
 * finish in that order: PreparedEnvelope carries the parsed command and its digests forward, and
 * ChannelReply carries the pending replies back. ChannelState remembers the account last proved on
 * the channel, which lets later envelopes skip the full lookup. The same handler, found by wire
 * id, serves both prepare and execute. Counting runs is a separate call, because only the caller
 * knows when the batch is committed.
 */
#include "server/pipeline/CommandProcessor.h"

#include <chrono>
#include <memory>

#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/ErrorCodes.h"
#include "protocol/JsonSupport.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/handlers/FindOpponentHandler.h"
#include "server/pipeline/handlers/GetAllHandler.h"
#include "server/pipeline/handlers/HeldRunHandler.h"
#include "server/pipeline/handlers/RenameHandler.h"
#include "server/pipeline/handlers/StoreRunHandler.h"
#include "server/pipeline/handlers/TopDataHandler.h"
#include "server/pipeline/handlers/UpdateProfileHandler.h"
#include "server/rules/Credentials.h"
#include "server/rules/EnvelopeReader.h"
#include "server/rules/EnvelopeRules.h"
#include "server/rules/MessageCodec.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/metrics/Metrics.h"
#include "server/metrics/EventLog.h"

CommandProcessor::CommandProcessor(Store& store, AccessKeys keys, RunLimits runLimits, int boardSize,
                                   Clock clock)
    : _store(store),
      _keys(std::move(keys)),
      _runs(runLimits),
      _boardSize(boardSize),
      _clock(std::move(clock)),
      _login(_keys, _clock) {
    // The login handler already borrows _clock, so the default has to be put into the member
    // itself to reach it. The borrowing also needs _keys and _clock to stay declared before
    // _login.
    if (!_clock) {
        _clock = []() {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    // A plain array, because the elements of an initializer list can only be copied and a
    // unique_ptr can only be moved.
    std::unique_ptr<CommandHandler> handlers[] = {
        std::make_unique<GetAllHandler>(),   std::make_unique<UpdateProfileHandler>(),
        std::make_unique<RenameHandler>(),   std::make_unique<FindOpponentHandler>(),
        std::make_unique<StoreRunHandler>(), std::make_unique<TopDataHandler>(),
        std::make_unique<HeldRunHandler>(),
    };
    for (auto& handler : handlers) {
        // Two handlers must not share an id: emplace would keep the first and discard the second.
        const int32_t id = wireId(handler->id());
        _handlers.emplace(id, std::move(handler));
    }
}

const CommandHandler* CommandProcessor::handlerFor(int32_t id) const {
    auto found = _handlers.find(id);
    return found == _handlers.end() ? nullptr : found->second.get();
}

LoginReply CommandProcessor::login(const std::string& applicationId, const std::string& secretKey,
                                   const std::string& body) {
    return executeLogin(prepareLogin(applicationId, secretKey, body));
}

// Creates records as a reply's builder does, so the calling thread needs an autorelease pool.
std::string CommandProcessor::tryAgain(int32_t commandId) {
    CmdData* answer = CmdData::create();
    answer->setCommand_id(commandId);
    ErrorCodes* error = ErrorCodes::create();
    error->setErrorId(ErrorCodes::kTryAgain);
    error->setErrorMessage("try again");
    answer->setErrorCode(error);
    return answer->toJsonText();
}

PreparedLogin CommandProcessor::prepareLogin(const std::string& applicationId, const std::string& secretKey,
                                             const std::string& body) const {
    return _login.prepare(applicationId, secretKey, body);
}

LoginReply CommandProcessor::executeLogin(const PreparedLogin& prepared) {
    return _login.execute(_store, prepared);
}

bool CommandProcessor::healthy() {
    // Reads no table, so it tells only whether the connection answers.
    return _store.connection().execute("SELECT 1").ok;
}

bool CommandProcessor::authenticate(const PreparedEnvelope& prepared, ChannelState& channel,
                                    AccountRecord& account) {
    // A rejected envelope left prepare before its digests were made, so there is nothing to look
    // up.
    if (prepared.rejected) return false;
    if (channel.account && channel.account->uidHash == prepared.uidHash &&
        Credentials::equalInConstantTime(channel.account->tokenHash, prepared.tokenHash)) {
        // On PostgreSQL the check goes out with the envelope's other statements (no round trip of its own).
        bool live = false;
        // Say a handler moved the revision from 4 to 5 and its batch was rolled back: the channel
        // expects 5 while the database holds 4, so the remembered account is not used and the full
        // check below reads it afresh.
        if (_store.expectAccount(channel.account->objectId, channel.account->tokenGeneration,
                                 channel.account->revision, live) &&
            live) {
            account = *channel.account;
            return true;
        }
    }
    // A first envelope, other credentials, a newer login, a ban or its lifting, or a profile changed
    // elsewhere: the whole check, and the account as it stands.
    channel.account.reset();
    std::optional<AccountRecord> found;
    if (!_store.findAccountByUidHash(prepared.uidHash, found) || !found) return false;
    if (!Credentials::equalInConstantTime(found->tokenHash, prepared.tokenHash)) return false;
    // A ban takes effect on channels already open.
    bool banned = false;
    // A ban lookup that fails refuses the envelope just as a ban does.
    if (!_store.isBanned(found->objectId, banned) || banned) return false;
    account = *found;
    return true;
}

// All steps on the calling thread, which must therefore be the store thread and have an
// autorelease pool. No known credentials are passed, so the digests are made anew each time.
ChannelReply CommandProcessor::envelope(ChannelState& channel, const std::string& text,
                                        const std::string& peer) {
    PreparedEnvelope prepared = prepare(text, peer);
    verify(prepared);
    ChannelReply reply = execute(prepared, channel, peer);
    finish(reply);
    return reply;
}

// Ends in one of three ways: no command (dropped, and execute leaves the reply empty), a command
// marked rejected (execute reports it), or a command with its digests, ready for the store thread.
// `known` is read and written without a lock, so calls sharing one must not overlap.
PreparedEnvelope CommandProcessor::prepare(const std::string& text, const std::string& peer,
                                           KnownCredentials* known) const {
    PreparedEnvelope prepared;
    if (const std::string problem = EnvelopeRules::refuseText(text); !problem.empty()) {
        EventLog::note(peer, "dropped an envelope: %s", problem.c_str());
        return prepared;
    }
    rapidjson::Document document;
    // The run of a 1102 is read as a run on the way through the envelope, once.
    EnvelopeRun run;
    if (!EnvelopeReader::read(text, document, _runs.limits().maxWorldBytes, run) || !document.IsObject()) {
        EventLog::note(peer, "dropped a message that is not a JSON envelope");
        return prepared;
    }
    // Refused before any record is built from it: a hostile envelope costs no more than its parse.
    if (const std::string problem = EnvelopeRules::refuse(document, text.size()); !problem.empty()) {
        EventLog::note(peer, "dropped an envelope: %s", problem.c_str());
        return prepared;
    }
    prepared.command = CmdData::create();
    // Keeps the record alive once this thread's autorelease pool is drained, since the later steps
    // may run on other threads.
    prepared.command->retain();
    CmdData& command = *prepared.command;
    command.fromJsonObj(document);
    if (!_keys.acceptsCommandHash(command.getCmdHash()) || !Credentials::looksLikeSecret(command.getUid()) ||
        !Credentials::looksLikeSecret(command.getToken())) {
        // The command stays in place, so that execute can log its id and mark the reply.
        prepared.rejected = true;
        return prepared;
    }
    if (known && known->uid == command.getUid() &&
        Credentials::equalInConstantTime(known->token, command.getToken())) {
        prepared.uidHash = known->uidHash;
        prepared.tokenHash = known->tokenHash;
    } else {
        prepared.uidHash = Credentials::digest(command.getUid());
        prepared.tokenHash = Credentials::digest(command.getToken());
        // Only the latest pair is remembered: credentials A, A, B, A are digested three times, the
        // second A being the one that is spared.
        if (known) *known = {command.getUid(), command.getToken(), prepared.uidHash, prepared.tokenHash};
    }
    if (UserWorldData* world = command.getWorldData(); world && run.found) {
        // The text the reader took out replaces the record's own, whichever command carries the
        // world; the stamps below are kept for SendWorldData alone.
        world->setWorldDataJson(std::move(run.text));
        if (run.stamps && command.getCommand_id() == wireId(CommandId::SendWorldData)) {
            prepared.quotedRun = std::move(run.quoted);
            prepared.run = run.stamps;
            // Held for the later steps, which outlast the local EnvelopeRun.
            prepared.run->retain();
            prepared.runReadable = run.readable;
        }
    }
    // An unknown id passes here without complaint; execute logs it, once the login is proved.
    if (const CommandHandler* handler = handlerFor(command.getCommand_id()))
        handler->prepare(prepared, _runs);
    return prepared;
}

// Called for whatever prepare returned, including an envelope without a command or without a run.
void CommandProcessor::verify(PreparedEnvelope& prepared) const {
    StoreRunHandler::verify(prepared, _runs);
}

void CommandProcessor::countCommitted(const ChannelReply& reply) {
    // The handler may have set runStored or runRefusal before the statement that failed, so the
    // failure is looked at first.
    if (reply.storageFailed) return;
    if (reply.runStored) ServerMetrics::instance().runStored();
    if (!reply.runRefusal.empty()) ServerMetrics::instance().runRefused(reply.runRefusal);
}

void CommandProcessor::finish(ChannelReply& reply) {
    for (PendingMessage& message : reply.pending) {
        // Order of preference: ready bytes, then join, then build. An empty text here means that
        // there was no join or that it gave nothing, and either way build makes the message, so
        // each pending reply yields exactly one message in its place.
        const std::string joined = message.ready || !message.join ? std::string() : message.join();
        if (!message.ready && joined.empty()) {
            reply.messages.push_back(message.build());
            continue;
        }
        // Compressed bytes are read as the client reads them.
        const std::string& bytes = message.ready ? *message.ready : joined;
        std::string text;
        MessageCodec::inflate(bytes.data(), bytes.size(), SIZE_MAX, text);
        reply.messages.push_back(std::move(text));
    }
    // A second call then adds nothing, and whatever the builders captured is let go.
    reply.pending.clear();
}

ChannelReply CommandProcessor::execute(const PreparedEnvelope& prepared, ChannelState& channel,
                                       const std::string& peer) {
    ChannelReply reply;
    if (!prepared.command) return reply;
    CmdData* command = prepared.command;
    // The handler changes this copy; the channel gets it back at the end.
    AccountRecord account;
    if (!authenticate(prepared, channel, account)) {
        EventLog::note(peer, "dropped envelope %d: no live login matches it",
                    command->getCommand_id());
        reply.rejected = true;
        return reply;
    }
    const CommandHandler* handler = handlerFor(command->getCommand_id());
    if (!handler) {
        EventLog::note(peer, "dropped envelope with unknown id %d", command->getCommand_id());
        // The login was proved even though the command is unknown, so the next envelope can still
        // take the short check.
        channel.account = std::move(account);
        return reply;
    }
    // Made of references and gone when this call returns: builders left in the reply run later and
    // must hold what they need themselves, not the context.
    HandlerContext context{_store, _runs, _boardSize, _clock, _replies, &_boards};
    const bool stored = handler->execute(context, prepared, *command, account, reply, peer);
    if (!stored) {
        EventLog::note(peer, "envelope %d failed in the database", command->getCommand_id());
        // These replies would tell of changes that were not kept; tryAgain makes the answer for
        // this case.
        reply.pending.clear();
        reply.storageFailed = true;
    }
    // The account as the handler left it (should its changes not be committed, the revision the database
    // keeps differs from this one, and the next envelope reads the account again).
    channel.account = std::move(account);
    return reply;
}
