/*
 * Answers login and registration requests in two halves joined by a PreparedLogin. The first half
 * leaves either a finished error reply, or the digests together with a success body already
 * written; the second half makes the store calls and returns that body only after they have
 * succeeded. The plain user id and token travel in the body alone, while the store receives their
 * digests. The request's address is not set here, so the caller fills it in before the second half
 * records the login.
 */
#include "server/pipeline/LoginHandler.h"

#include <rapidjson/document.h>

#include <random>

#include "protocol/JsonSupport.h"
#include "protocol/UserData.h"
#include "server/pipeline/CommandHandler.h"
#include "server/pipeline/Replies.h"
#include "server/rules/Credentials.h"
#include "server/rules/NameRules.h"
#include "server/metrics/Metrics.h"

namespace {

// Error ids of the login answers.
constexpr int32_t kErrorUnknownUser = 1;
constexpr int32_t kErrorRefused = 2;
// Also sent with the "try again" answers (500 and 503), so a client tells those from a malformed
// body by status or message.
constexpr int32_t kErrorBadRequest = 3;
constexpr int32_t kErrorBanned = 4;
// The registration request's user id.
const char kNewUser[] = "-1";
// Default names drawn for one registration: four-digit ones first; the last ones longer, so that an account
// finds a free name even when most four-digit names are in use.
constexpr int kShortNames = 6;
constexpr int kLongNames = 2;
constexpr int kLongNameDigits = 8;

std::vector<std::string> drawDefaultNames() {
    // One generator per thread, seeded on first use, so concurrent preparations draw names without
    // a lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::vector<std::string> names;
    // Indexes 0 to 5 give four-digit names, 6 and 7 eight-digit ones.
    for (int i = 0; i < kShortNames + kLongNames; ++i)
        names.push_back(NameRules::defaultName(random(), i < kShortNames ? 4 : kLongNameDigits));
    return names;
}

// Gives the account just created the first of `names` whose keys are free, as a rename would claim it;
// false when the database failed or no name was free.
bool claimDefaultName(Store& store, AccountRecord account, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        bool taken = false;
        if (!store.claimName(account.objectId, NameRules::keys(name), taken)) return false;
        if (taken) continue;
        // The record and its profile were created with the first drawn name, so winning that one
        // needs no second write.
        if (name == account.name) return true;
        UserData* profile = UserData::create();
        // Starts from the profile as created, so that only the name differs in the text saved.
        profile->fromJsonString(account.profile);
        profile->setName(name);
        account.name = name;
        account.profile = profile->toJsonText();
        return store.saveProfile(account);
    }
    return false;
}

}  // namespace

LoginHandler::LoginHandler(const AccessKeys& keys, const std::function<int64_t()>& clock)
    : _keys(keys), _clock(clock) {}

PreparedLogin LoginHandler::prepare(const std::string& applicationId, const std::string& secretKey,
                                    const std::string& body) const {
    PreparedLogin prepared;
    // Moves `prepared` out through the reference, so a call must be returned at once and nothing
    // may read `prepared` afterwards.
    auto answer = [&prepared](int status, std::string text) {
        ServerMetrics::instance().login(status == 400 ? "bad_request" : "refused");
        prepared.answered = true;
        prepared.reply = {status, std::move(text)};
        return std::move(prepared);
    };
    if (!_keys.acceptsLogin(applicationId, secretKey))
        return answer(403, Replies::errorBody("refused", kErrorRefused));
    rapidjson::Document document;
    if (!JsonSupport::parse(document, body) || !document.IsObject()) {
        return answer(400, Replies::errorBody("bad request", kErrorBadRequest));
    }
    std::string uid, commandHash;
    const rapidjson::Value* uidValue = JsonSupport::member(document, "uid");
    const rapidjson::Value* hashValue = JsonSupport::member(document, "cmdHash");
    // Both members must be JSON strings: "uid": "-1" registers, while the number -1 is answered
    // 400.
    if (!uidValue || !uidValue->IsString() || !hashValue || !hashValue->IsString()) {
        return answer(400, Replies::errorBody("bad request", kErrorBadRequest));
    }
    // The explicit length keeps whatever follows an embedded zero character, so the comparison and
    // the digest see the whole id.
    uid.assign(uidValue->GetString(), uidValue->GetStringLength());
    commandHash.assign(hashValue->GetString(), hashValue->GetStringLength());
    if (!_keys.acceptsCommandHash(commandHash))
        return answer(403, Replies::errorBody("refused", kErrorRefused));

    const std::string token = Credentials::newSecret();
    // An empty secret counts as a failed draw and ends the request before anything is digested.
    if (token.empty()) return answer(500, Replies::errorBody("try again", kErrorBadRequest));
    prepared.tokenHash = Credentials::digest(token);
    if (uid == kNewUser) {
        AccountRecord& account = prepared.account;
        const std::string newUid = Credentials::newSecret();
        account.objectId = Credentials::newSecret();
        if (newUid.empty() || account.objectId.empty())
            return answer(500, Replies::errorBody("try again", kErrorBadRequest));
        // A later login digests the user id it sends in the same way, which is how `findLogin` can
        // match this account.
        account.uidHash = Credentials::digest(newUid);
        account.tokenHash = prepared.tokenHash;
        account.createdMs = _clock();
        UserData* profile = UserData::create();
        prepared.names = drawDefaultNames();
        profile->setName(prepared.names.front());
        // Name and rating are read back from the profile, so the record's columns and its profile
        // text start out equal.
        account.name = profile->getName();
        account.rating = profile->getRating();
        profile->setObjectId(account.objectId);
        profile->setUpdated(HandlerContext::stamp(account, _clock()));
        // Written after the last setter: a field set later would be missing from the stored text.
        account.profile = profile->toJsonText();
        prepared.registration = true;
        prepared.body = Replies::secretsBody(&newUid, token);
        return prepared;
    }
    // An id that does not have the form of a drawn secret gets the same answer as one the database
    // does not hold, without a look-up.
    if (!Credentials::looksLikeSecret(uid))
        return answer(200, Replies::errorBody("unknown user", kErrorUnknownUser));
    prepared.uidHash = Credentials::digest(uid);
    prepared.body = Replies::secretsBody(nullptr, token);
    return prepared;
}

LoginReply LoginHandler::execute(Store& store, const PreparedLogin& prepared) const {
    if (prepared.answered) return prepared.reply;
    ServerMetrics& metrics = ServerMetrics::instance();
    auto unavailable = [&metrics]() {
        metrics.login("unavailable");
        return LoginReply{503, Replies::errorBody("try again", kErrorBadRequest)};
    };
    if (prepared.registration) {
        // A new account holds no logins yet.
        if (!store.createAccount(prepared.account) ||
            !claimDefaultName(store, prepared.account, prepared.names) ||
            !store.recordLogin(prepared.account.objectId, _clock(), prepared.address, 0))
            return unavailable();
        metrics.login("registered");
        return {200, prepared.body};
    }
    bool found = false, banned = false;
    std::string objectId;
    int64_t generation = 0;
    // A false return means the query failed (503); an id that is merely absent returns true with
    // `found` false (200). The generation is the one before this login: if 4 is read,
    // `recordLogin` below gets 5.
    if (!store.findLogin(prepared.uidHash, found, objectId, generation, banned)) return unavailable();
    if (!found) {
        metrics.login("unknown_user");
        return {200, Replies::errorBody("unknown user", kErrorUnknownUser)};
    }
    // A banned player is told so, and gets no token.
    if (banned) {
        metrics.login("banned");
        return {403, Replies::errorBody("account banned", kErrorBanned)};
    }
    // Every login moved the token generation once: an account of a low generation holds fewer than twenty.
    if (!store.setTokenHash(objectId, prepared.tokenHash) ||
        !store.recordLogin(objectId, _clock(), prepared.address, generation + 1))
        return unavailable();
    metrics.login("logged_in");
    return {200, prepared.body};
}
