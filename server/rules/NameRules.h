#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/MatchRules.h"

// Which player names the server accepts, their one stored form, and the keys that keep look-alike names
// apart. Any thread.
namespace NameRules {

// Longest name, in bytes of its NFC form.
constexpr size_t kMaxNameBytes = MatchRules::kMaxNameBytes;
// Most combining marks on one character.
constexpr int kMaxCombiningMarks = 2;

// The name as it is stored and shown when it may be a player's name (Unicode NFC, spaces at the ends
// trimmed and runs of spaces collapsed to one), or empty when it is refused: not well-formed UTF-8, empty
// or too long, only white space, holding a control, format (zero-width, byte-order mark), bidirectional
// control, private-use, unassigned, separator, blank-looking or other invisible character, starting with a
// combining mark, with more than kMaxCombiningMarks on one character, or mixing scripts the way look-alike
// names do (Latin with Cyrillic or Greek letters, mixed digit systems).
std::string normalise(const std::string& name);

// The uniqueness keys of a normalised name: two names look alike when they share a key. A key folds case,
// compatibility forms (fullwidth, mathematical letters, ligatures) and confusable characters (the spoof
// checker's skeleton), once before and once after folding case, so that "I" meets both "l" and "i".
std::vector<std::string> keys(const std::string& normalised);

// True when the normalised name looks like one the server keeps for itself: the seed opponents' names and
// the name a new profile starts with.
bool reserved(const std::string& normalised);

// A name a new account may start with: one of the words below and a number of `digits` digits (at least
// four; the first never 0), picked by `draw`, e.g. "Comet4821". It passes normalise() and is not reserved;
// whether it is free is the name keys' business.
std::string defaultName(uint64_t draw, int digits = 4);

}  // namespace NameRules
