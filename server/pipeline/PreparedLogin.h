#pragma once

#include <string>
#include <vector>

#include "server/storage/Store.h"

// The answer to one login or registration request.
struct LoginReply {
    int status = 500;
    std::string body;
};

// A login or registration request read and checked before the database is asked: the secrets are drawn,
// their digests and the new account's profile made. Plain data, any thread.
struct PreparedLogin {
    // Set when the answer needs no database (refused or malformed requests).
    bool answered = false;
    LoginReply reply;
    bool registration = false;
    // Registration: the account to create. Login: the digest of the user id to look up.
    AccountRecord account;
    // Registration: the default names to claim in turn; the account takes the first one free (its record
    // and profile carry the first).
    std::vector<std::string> names;
    std::string uidHash;
    std::string tokenHash;
    // The body answered once the database agrees.
    std::string body;
    // Where the request came from (kept with the account's recent logins).
    std::string address;
};
