#include "server/pipeline/CommandProcessor.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/JsonSupport.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"
#include "game/verify/RunVerifier.h"
#include "server/rules/Credentials.h"
#include "server/rules/Earnings.h"
#include "server/rules/EnvelopeRules.h"
#include "server/rules/NameRules.h"
#include "server/storage/RunText.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/transport/MessageCodec.h"

namespace {

// Error ids of the login answers.
constexpr int32_t kErrorUnknownUser = 1;
constexpr int32_t kErrorRefused = 2;
constexpr int32_t kErrorBadRequest = 3;
// The registration request's user id.
const char kNewUser[] = "-1";

std::string errorBody(const char* message, int32_t id) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("errorCode");
    writer.StartObject();
    writer.Key("error_mesage");
    writer.String(message);
    writer.Key("error_id");
    writer.Int(id);
    writer.EndObject();
    writer.EndObject();
    return buffer.GetString();
}

std::string secretsBody(const std::string* uid, const std::string& token) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (uid) {
        writer.Key("uid");
        writer.String(uid->c_str());
    }
    writer.Key("token");
    writer.String(token.c_str());
    writer.EndObject();
    return buffer.GetString();
}

// What other players may see of a stored profile (name, rating, skin and object id; no account id,
// game-service id, gold or anything else of its owner's), as JSON text. Leaderboards show the same few
// hundred profiles to everyone, so the texts are kept, keyed by the whole stored profile (a change of it is a
// new key); the store is emptied when full. Any thread.
std::string publicProfileText(const std::string& storedProfile) {
    constexpr size_t kKept = 4096;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> kept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = kept.find(storedProfile);
        if (found != kept.end()) return found->second;
    }
    UserData* stored = UserData::create();
    stored->fromJsonString(storedProfile);
    UserData* shown = UserData::create();
    shown->setObjectId(stored->getObjectId());
    shown->setName(stored->getName());
    shown->setRating(stored->getRating());
    shown->setSkin(stored->getSkin());
    std::string text = shown->toJsonText();
    std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() >= kKept) kept.clear();
    kept.emplace(storedProfile, text);
    return text;
}

// The public profile as a record.
UserData* publicProfile(const std::string& storedProfile) {
    UserData* shown = UserData::create();
    shown->fromJsonString(publicProfileText(storedProfile));
    return shown;
}

// The 2102 envelope carrying `world`.
std::string matchFound(UserWorldData* world) {
    CmdData* answer = CmdData::create();
    answer->setCommand_id(wireId(CommandId::MatchFound));
    answer->setWorldData(world);
    return answer->toJsonText();
}

CmdData* envelopeWithProfile(int32_t id, const std::string& profile) {
    CmdData* reply = CmdData::create();
    reply->setCommand_id(id);
    UserData* data = UserData::create();
    data->fromJsonString(profile);
    reply->setUserData(data);
    return reply;
}

}  // namespace

CommandProcessor::CommandProcessor(Store& store, AccessKeys keys, RunLimits runLimits, int boardSize,
                                   Clock clock)
    : _store(store),
      _keys(std::move(keys)),
      _runs(runLimits),
      _boardSize(boardSize),
      _clock(std::move(clock)) {
    if (!_clock) {
        _clock = []() {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

LoginReply CommandProcessor::login(const std::string& applicationId, const std::string& secretKey,
                                   const std::string& body) {
    return executeLogin(prepareLogin(applicationId, secretKey, body));
}

PreparedLogin CommandProcessor::prepareLogin(const std::string& applicationId, const std::string& secretKey,
                                             const std::string& body) const {
    PreparedLogin prepared;
    auto answer = [&prepared](int status, std::string text) {
        prepared.answered = true;
        prepared.reply = {status, std::move(text)};
        return std::move(prepared);
    };
    if (!_keys.acceptsLogin(applicationId, secretKey)) return answer(403, errorBody("refused", kErrorRefused));
    rapidjson::Document document;
    if (!JsonSupport::parse(document, body) || !document.IsObject()) {
        return answer(400, errorBody("bad request", kErrorBadRequest));
    }
    std::string uid, commandHash;
    const rapidjson::Value* uidValue = JsonSupport::member(document, "uid");
    const rapidjson::Value* hashValue = JsonSupport::member(document, "cmdHash");
    if (!uidValue || !uidValue->IsString() || !hashValue || !hashValue->IsString()) {
        return answer(400, errorBody("bad request", kErrorBadRequest));
    }
    uid.assign(uidValue->GetString(), uidValue->GetStringLength());
    commandHash.assign(hashValue->GetString(), hashValue->GetStringLength());
    if (!_keys.acceptsCommandHash(commandHash)) return answer(403, errorBody("refused", kErrorRefused));

    const std::string token = Credentials::newSecret();
    if (token.empty()) return answer(500, errorBody("try again", kErrorBadRequest));
    prepared.tokenHash = Credentials::digest(token);
    if (uid == kNewUser) {
        AccountRecord& account = prepared.account;
        const std::string newUid = Credentials::newSecret();
        account.objectId = Credentials::newSecret();
        if (newUid.empty() || account.objectId.empty())
            return answer(500, errorBody("try again", kErrorBadRequest));
        account.uidHash = Credentials::digest(newUid);
        account.tokenHash = prepared.tokenHash;
        account.createdMs = _clock();
        UserData* profile = UserData::create();
        account.name = profile->getName();
        account.rating = profile->getRating();
        profile->setObjectId(account.objectId);
        profile->setUpdated(nextStamp(account));
        account.profile = profile->toJsonText();
        prepared.registration = true;
        prepared.body = secretsBody(&newUid, token);
        return prepared;
    }
    if (!Credentials::looksLikeSecret(uid)) return answer(200, errorBody("unknown user", kErrorUnknownUser));
    prepared.uidHash = Credentials::digest(uid);
    prepared.body = secretsBody(nullptr, token);
    return prepared;
}

LoginReply CommandProcessor::executeLogin(const PreparedLogin& prepared) {
    if (prepared.answered) return prepared.reply;
    if (prepared.registration) {
        if (!_store.createAccount(prepared.account)) return {503, errorBody("try again", kErrorBadRequest)};
        return {200, prepared.body};
    }
    std::optional<AccountRecord> account;
    if (!_store.findAccountByUidHash(prepared.uidHash, account)) {
        return {503, errorBody("try again", kErrorBadRequest)};
    }
    if (!account) return {200, errorBody("unknown user", kErrorUnknownUser)};
    if (!_store.setTokenHash(account->objectId, prepared.tokenHash)) {
        return {503, errorBody("try again", kErrorBadRequest)};
    }
    return {200, prepared.body};
}

bool CommandProcessor::healthy() {
    return _store.connection().execute("SELECT 1").ok;
}

std::string CommandProcessor::nextStamp(AccountRecord& account) const {
    account.revision += 1;
    account.updated = std::to_string(_clock()) + "." + std::to_string(account.revision);
    return account.updated;
}

PreparedEnvelope::PreparedEnvelope(PreparedEnvelope&& other) noexcept
    : command(other.command),
      rejected(other.rejected),
      uidHash(std::move(other.uidHash)),
      tokenHash(std::move(other.tokenHash)),
      runProblem(std::move(other.runProblem)),
      storedRun(std::move(other.storedRun)),
      needsVerification(other.needsVerification),
      stands(other.stands),
      refusal(std::move(other.refusal)) {
    other.command = nullptr;
}

PreparedEnvelope& PreparedEnvelope::operator=(PreparedEnvelope&& other) noexcept {
    if (this != &other) {
        if (command) command->release();
        command = other.command;
        other.command = nullptr;
        rejected = other.rejected;
        uidHash = std::move(other.uidHash);
        tokenHash = std::move(other.tokenHash);
        runProblem = std::move(other.runProblem);
        storedRun = std::move(other.storedRun);
        needsVerification = other.needsVerification;
        stands = other.stands;
        refusal = std::move(other.refusal);
    }
    return *this;
}

PreparedEnvelope::~PreparedEnvelope() {
    if (command) command->release();
}

bool CommandProcessor::authenticate(const PreparedEnvelope& prepared, AccountRecord& account) {
    if (prepared.rejected) return false;
    std::optional<AccountRecord> found;
    if (!_store.findAccountByUidHash(prepared.uidHash, found) || !found) return false;
    if (!Credentials::equalInConstantTime(found->tokenHash, prepared.tokenHash)) return false;
    account = *found;
    return true;
}

ChannelReply CommandProcessor::envelope(ChannelState& channel, const std::string& text,
                                        const std::string& peer) {
    PreparedEnvelope prepared = prepare(text, peer);
    verify(prepared);
    ChannelReply reply = execute(prepared, channel, peer);
    finish(reply);
    return reply;
}

PreparedEnvelope CommandProcessor::prepare(const std::string& text, const std::string& peer) const {
    PreparedEnvelope prepared;
    if (const std::string problem = EnvelopeRules::refuseText(text); !problem.empty()) {
        engine::log("%s: dropped an envelope: %s", peer.c_str(), problem.c_str());
        return prepared;
    }
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text) || !document.IsObject()) {
        engine::log("%s: dropped a message that is not a JSON envelope", peer.c_str());
        return prepared;
    }
    // Refused before any record is built from it: a hostile envelope costs no more than its parse.
    if (const std::string problem = EnvelopeRules::refuse(document, text.size()); !problem.empty()) {
        engine::log("%s: dropped an envelope: %s", peer.c_str(), problem.c_str());
        return prepared;
    }
    prepared.command = CmdData::create();
    prepared.command->retain();
    CmdData& command = *prepared.command;
    command.fromJsonObj(document);
    if (!_keys.acceptsCommandHash(command.getCmdHash()) || !Credentials::looksLikeSecret(command.getUid()) ||
        !Credentials::looksLikeSecret(command.getToken())) {
        prepared.rejected = true;
        return prepared;
    }
    prepared.uidHash = Credentials::digest(command.getUid());
    prepared.tokenHash = Credentials::digest(command.getToken());
    if (command.getCommand_id() == wireId(CommandId::SendWorldData)) {
        UserWorldData* world = command.getWorldData();
        prepared.runProblem = world ? _runs.check(*world) : std::string("without a run");
        if (prepared.runProblem.empty()) {
            prepared.storedRun = RunText::pack(world->getWorldDataJson());
            prepared.needsVerification = _runs.limits().verifier != nullptr;
        }
    }
    return prepared;
}

void CommandProcessor::verify(PreparedEnvelope& prepared) const {
    if (!prepared.needsVerification || !prepared.command || !prepared.command->getWorldData()) return;
    prepared.needsVerification = false;
    const UserWorldData& world = *prepared.command->getWorldData();
    RunClaim claim;
    claim.level = world.getLevel();
    claim.score = world.getScore();
    claim.timeMs = world.getTime();
    const RunVerdict verdict = _runs.limits().verifier->verifyText(world.getWorldDataJson(), claim);
    prepared.stands = verdict.accepted;
    prepared.refusal = verdict.accepted ? std::string() : verdict.reason;
}

void CommandProcessor::finish(ChannelReply& reply) {
    for (PendingMessage& message : reply.pending) {
        if (!message.ready) {
            reply.messages.push_back(message.build());
            continue;
        }
        std::string text;
        MessageCodec::inflate(message.ready->data(), message.ready->size(), SIZE_MAX, text);
        reply.messages.push_back(std::move(text));
    }
    reply.pending.clear();
}

ChannelReply CommandProcessor::execute(const PreparedEnvelope& prepared, ChannelState& channel,
                                       const std::string& peer) {
    ChannelReply reply;
    if (!prepared.command) return reply;
    CmdData* command = prepared.command;
    AccountRecord account;
    if (!authenticate(prepared, account)) {
        engine::log("%s: dropped envelope %d: no live login matches it", peer.c_str(),
                    command->getCommand_id());
        reply.rejected = true;
        return reply;
    }
    channel.objectId = account.objectId;
    bool stored = true;
    switch (command->getCommand_id()) {
        case wireId(CommandId::GetAll):
            stored = getAll(account, reply);
            break;
        case wireId(CommandId::UpdateUserData):
            stored = updateProfile(*command, account, reply, peer);
            break;
        case wireId(CommandId::UpdateUserName):
            stored = rename(*command, account, reply, peer);
            break;
        case wireId(CommandId::GoToPvp):
            stored = findOpponent(*command, account, reply, peer);
            break;
        case wireId(CommandId::SendWorldData):
            if (!prepared.runProblem.empty()) {
                engine::log("%s: dropped envelope 1102: %s", peer.c_str(), prepared.runProblem.c_str());
                break;
            }
            stored = storeRun(*command, prepared, account, reply, peer);
            break;
        case wireId(CommandId::TopData):
            stored = topData(*command, account, reply, peer);
            break;
        default:
            engine::log("%s: dropped envelope with unknown id %d", peer.c_str(), command->getCommand_id());
            break;
    }
    if (!stored) {
        engine::log("%s: envelope %d failed in the database", peer.c_str(), command->getCommand_id());
        reply.pending.clear();
        reply.storageFailed = true;
    }
    return reply;
}

bool CommandProcessor::getAll(const AccountRecord& account, ChannelReply& reply) {
    reply.pending.push_back({[profile = account.profile]() {
        return envelopeWithProfile(wireId(CommandId::UserConnected), profile)->toJsonText();
    }});
    return true;
}

bool CommandProcessor::updateProfile(CmdData& command, AccountRecord& account, ChannelReply& reply,
                                     const std::string& peer) {
    UserData* sent = command.getUserData();
    if (!sent) {
        engine::log("%s: dropped envelope 1280 without a profile", peer.c_str());
        return true;
    }
    // The server owns the object id, the revision stamp and the name (names change only through 1281, which
    // keeps them unique); the account id never travels back.
    sent->setObjectId(account.objectId);
    sent->setName(account.name);
    sent->setUser_id("");
    sent->setNeedUpdate(false);
    // And what stands of rating, gold, rings and skins: no more than the accepted matches earned and the
    // gold pays for since the profile was last stored.
    UserData* stored = UserData::create();
    stored->fromJsonString(account.profile);
    Earnings earned;
    if (!_store.loadEarnings(account.objectId, earned)) return false;
    std::vector<std::string> notes;
    EarningRules::clampProfile(*stored, earned, *sent, notes);
    for (const std::string& note : notes)
        engine::log("%s: envelope 1280 clamped: %s", peer.c_str(), note.c_str());
    sent->setUpdated(nextStamp(account));
    account.rating = sent->getRating();
    account.profile = sent->toJsonText();
    if (!_store.saveProfile(account) || !_store.clearEarnings(account.objectId)) return false;
    reply.pending.push_back({[profile = account.profile]() {
        return envelopeWithProfile(wireId(CommandId::UpdateUserData), profile)->toJsonText();
    }});
    return true;
}

bool CommandProcessor::rename(CmdData& command, AccountRecord& account, ChannelReply& reply,
                              const std::string& peer) {
    UserData* wanted = command.getUserData();
    if (!wanted || wanted->getObjectId() != account.objectId) {
        engine::log("%s: dropped envelope 1281 for another profile", peer.c_str());
        return true;
    }
    const std::string name = NameRules::normalise(wanted->getName());
    const PendingMessage taken{[]() {
        CmdData* answer = CmdData::create();
        answer->setCommand_id(wireId(CommandId::NameExists));
        return answer->toJsonText();
    }};
    // An account keeps the name it has (older servers took names these rules refuse); a new one must pass.
    if (name.empty() || (name != account.name && NameRules::reserved(name))) {
        reply.pending.push_back(taken);
        return true;
    }
    if (name != account.name) {
        const std::vector<std::string> keys = NameRules::keys(name);
        bool isTaken = false;
        if (!_store.claimName(account.objectId, keys, isTaken)) return false;
        if (isTaken) {
            reply.pending.push_back(taken);
            return true;
        }
        if (!_store.releaseNamesExcept(account.objectId, keys)) return false;
        UserData* profile = UserData::create();
        profile->fromJsonString(account.profile);
        profile->setName(name);
        profile->setUpdated(nextStamp(account));
        account.name = name;
        account.profile = profile->toJsonText();
        if (!_store.saveProfile(account)) return false;
    }
    reply.pending.push_back({[profile = account.profile]() {
        return envelopeWithProfile(wireId(CommandId::UpdateUserName), profile)->toJsonText();
    }});
    return true;
}

bool CommandProcessor::findOpponent(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                                    const std::string& peer) {
    UserWorldData* asked = command.getWorldData();
    if (!asked || asked->getLevel() < 0 || asked->getLevel() > _runs.limits().maxLevel) {
        engine::log("%s: dropped envelope 1101 without a valid level", peer.c_str());
        return true;
    }
    const int32_t level = asked->getLevel();
    // The run's text (about 100 KB) is read only when its reply is not in the cache already. Should the run
    // be replaced between the two reads, the second pass reads everything at once.
    for (bool withWorld : {false, true}) {
        std::optional<RunRecord> run;
        std::string profile;
        if (!_store.nearestRun(level, account.objectId, account.rating, run, profile, withWorld)) return false;
        if (!run) break;
        // The same run with what others see of its owner is the same reply for everyone: it may be cached
        // (an owner's gold or revision changing does not make a new entry; a new name or rating does).
        std::string key = "run:" + run->runId + "|" + publicProfileText(profile);
        if (ReplyCache::Bytes kept = cached(key)) {
            reply.pending.emplace_back(std::move(kept));
            return true;
        }
        if (!withWorld) {
            std::optional<std::string> world;
            if (!_store.runWorld(run->runId, world)) return false;
            if (!world) continue;
            run->world = std::move(*world);
        }
        auto found = std::make_shared<RunRecord>(std::move(*run));
        reply.pending.push_back({[level, found, profile]() {
                                     UserWorldData* world = UserWorldData::create();
                                     world->setLevel(level);
                                     world->setTime(found->timeMs);
                                     world->setScore(found->score);
                                     world->setRating(found->rating);
                                     world->setVersion(found->version);
                                     std::optional<std::string> text = RunText::unpack(found->world);
                                     if (!text) engine::log("run %s is damaged in the database", found->runId.c_str());
                                     world->setWorldDataJson(text ? *text : std::string());
                                     world->setObjectId(found->runId);
                                     world->setUserData(publicProfile(profile));
                                     return matchFound(world);
                                 },
                                 std::move(key)});
        return true;
    }
    for (bool withWorld : {false, true}) {
        std::optional<SeedRecord> seed;
        if (!_store.findSeed(level, account.rating, seed, withWorld)) return false;
        if (!seed) break;
        std::string key = "seed:" + std::to_string(level) + "|" + seed->runId;
        if (ReplyCache::Bytes kept = cached(key)) {
            reply.pending.emplace_back(std::move(kept));
            return true;
        }
        if (!withWorld) {
            std::optional<std::string> world;
            if (!_store.seedWorld(level, seed->runId, world)) return false;
            if (!world) continue;
            seed->world = std::move(*world);
        }
        auto found = std::make_shared<SeedRecord>(std::move(*seed));
        reply.pending.push_back({[level, found]() {
                                     UserWorldData* world = UserWorldData::create();
                                     world->setLevel(level);
                                     world->setTime(found->timeMs);
                                     world->setScore(found->score);
                                     world->setRating(found->rating);
                                     world->setVersion(1);
                                     world->setWorldDataJson(found->world);
                                     world->setObjectId(found->runId);
                                     UserData* player = UserData::create();
                                     player->setName(found->name);
                                     player->setRating(found->rating);
                                     world->setUserData(player);
                                     return matchFound(world);
                                 },
                                 std::move(key)});
        return true;
    }
    engine::log("%s: no opponent on level %d", peer.c_str(), level);
    return true;
}

ReplyCache::Bytes CommandProcessor::cached(const std::string& key) const {
    return _replies ? _replies->find(key) : nullptr;
}

bool CommandProcessor::storeRun(CmdData& command, const PreparedEnvelope& prepared, const AccountRecord& account,
                                ChannelReply& reply, const std::string& peer) {
    UserWorldData* world = command.getWorldData();
    RunRecord run;
    run.runId = Credentials::newSecret();
    run.objectId = account.objectId;
    run.level = world->getLevel();
    // The run carries the server's rating of its player, never the client's.
    run.rating = account.rating;
    run.score = world->getScore();
    run.timeMs = world->getTime();
    run.version = world->getVersion();
    run.world = prepared.storedRun;
    run.createdMs = _clock();
    if (run.runId.empty()) return false;
    // A refused run is kept for the operator and goes no further: no reply (the client is told nothing
    // new), no opponent, no board, no pay.
    if (!prepared.refusal.empty()) {
        engine::log("%s: refused the run of envelope 1102: %s", peer.c_str(), prepared.refusal.c_str());
        return _store.storeRefusedRun(run, prepared.refusal);
    }
    const bool stands = prepared.stands || !_runs.limits().verifier;
    run.verdict = stands ? kRunStands : "";
    if (!_store.storeRun(run)) return false;
    // What this match may add to the next stored profile.
    UserData* profile = UserData::create();
    profile->fromJsonString(account.profile);
    Earnings earned;
    if (!_store.loadEarnings(account.objectId, earned)) return false;
    // Only a run that stands pays.
    if (stands)
        earned.add(EarningRules::forMatch(run.level, run.score, account.rating, profile->getDoubleValue()));
    if (!_store.saveEarnings(account.objectId, earned)) return false;
    // The acknowledgement: the stored run's id and result, without the run itself.
    reply.pending.push_back({[level = run.level, time = run.timeMs, score = run.score, rating = run.rating,
                              version = run.version, runId = run.runId]() {
        UserWorldData* stored = UserWorldData::create();
        stored->setLevel(level);
        stored->setTime(time);
        stored->setScore(score);
        stored->setRating(rating);
        stored->setVersion(version);
        stored->setObjectId(runId);
        CmdData* answer = CmdData::create();
        answer->setCommand_id(wireId(CommandId::SendWorldData));
        answer->setWorldData(stored);
        return answer->toJsonText();
    }});
    return true;
}

bool CommandProcessor::topData(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                               const std::string& peer) {
    UserWorldData* asked = command.getWorldData();
    const int32_t level = asked ? asked->getLevel() : -1;
    if (level < -1 || level > _runs.limits().maxLevel) {
        engine::log("%s: dropped envelope 1103 with level %d", peer.c_str(), level);
        return true;
    }
    Board board;
    const bool ok = level < 0 ? _store.ratingBoard(account.objectId, _boardSize, board)
                              : _store.levelBoard(level, account.objectId, _boardSize, board);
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
            row->setUserData(publicProfile(entry.profile));
            answer->addTopRatingData(row);
        };
        for (const BoardEntry& entry : rows->rows) addRow(entry);
        // Players outside the top rows still see where they stand, as the last row.
        if (rows->own && rows->own->place > static_cast<int32_t>(rows->rows.size())) addRow(*rows->own);
        return answer->toJsonText();
    }});
    return true;
}
