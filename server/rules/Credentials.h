#pragma once

#include <string>

// Secrets of the accounts: unguessable identifiers and the one-way digests under which the server keeps them
// (a leaked database gives no usable user id or token). Any thread.
namespace Credentials {

// 128 bits from the operating system's secure generator as 32 lower-case hexadecimal digits; empty only if
// the generator fails.
std::string newSecret();
// The SHA-256 digest of `text` as 64 lower-case hexadecimal digits.
std::string digest(const std::string& text);
// Compares two texts in time that does not depend on where they differ.
bool equalInConstantTime(const std::string& a, const std::string& b);
// True for exactly 32 lower-case hexadecimal digits (the form of every id this server hands out).
bool looksLikeSecret(const std::string& text);

}  // namespace Credentials
