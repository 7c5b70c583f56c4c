#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/pipeline/PreparedLogin.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/Store.h"

// POST "/hollow-finch/login": a registration ("uid" -1: a new account, its user id and token) or a login (a
// new token for a known user id), in two steps: `prepare` checks the keys and the body and draws the secrets
// (any thread, concurrently), `execute` asks the database (the store thread). Holds no state of its own; the
// keys and the clock are borrowed from the command processor.
class LoginHandler {
public:
    LoginHandler(const AccessKeys& keys, const std::function<int64_t()>& clock);

    // The checks of a login request that need no database; the two headers and the body {"uid", "cmdHash"}.
    PreparedLogin prepare(const std::string& applicationId, const std::string& secretKey,
                          const std::string& body) const;
    // The database part of a prepared request.
    LoginReply execute(Store& store, const PreparedLogin& prepared) const;

private:
    const AccessKeys& _keys;
    const std::function<int64_t()>& _clock;
};
