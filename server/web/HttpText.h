#pragma once

#include <string>

#include "server/transport/WebHandler.h"

// Small pieces of HTTP text the web room reads. Pure functions; any thread.
namespace HttpText {

// `text` with "+" as a space and "%XX" escapes decoded (a malformed escape stays as it is).
std::string urlDecoded(const std::string& text);
// The decoded value of `key` in a query string ("a=1&b=2"); empty when it is missing.
std::string queryValue(const std::string& query, const std::string& key);
// The value of the cookie `name` in a Cookie header; empty when it is missing.
std::string cookieValue(const std::string& header, const std::string& name);

// A JSON answer with `status` that a cache may keep `maxAge` seconds.
WebResponse jsonAnswer(std::string body, int status = 200, int maxAge = 0);
// The JSON answer {"error": what} with `status`; `what` is the server's own text, never client input.
WebResponse jsonError(int status, const char* what);

}  // namespace HttpText
