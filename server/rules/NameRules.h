#pragma once

#include <string>

// Which player names the server accepts, and their one stored form. Any thread.
namespace NameRules {

// Longest name, in bytes of its NFC form.
constexpr size_t kMaxNameBytes = 48;
// Most combining marks on one character.
constexpr int kMaxCombiningMarks = 2;

// The name in Unicode NFC when it may be a player's name, or empty when it is refused: not well-formed
// UTF-8, empty or too long, only white space, holding a control, format (zero-width, byte-order mark),
// bidirectional control, private-use, unassigned, separator or other invisible character, starting with a
// combining mark, or with more than kMaxCombiningMarks on one character.
std::string normalise(const std::string& name);

}  // namespace NameRules
