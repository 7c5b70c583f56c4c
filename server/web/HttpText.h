#pragma once

#include <string>

// Small pieces of HTTP text the web room reads. Pure functions; any thread.
namespace HttpText {

// `text` with "+" as a space and "%XX" escapes decoded (a malformed escape stays as it is).
std::string urlDecoded(const std::string& text);
// The decoded value of `key` in a query string ("a=1&b=2"); empty when it is missing.
std::string queryValue(const std::string& query, const std::string& key);
// The value of the cookie `name` in a Cookie header; empty when it is missing.
std::string cookieValue(const std::string& header, const std::string& name);

}  // namespace HttpText
