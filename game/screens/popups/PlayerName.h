#pragma once

#include <string>

#include "protocol/MatchRules.h"

// The rules a player name typed in the settings must meet before it is shown or sent: well-formed UTF-8,
// no control characters, not only spaces, at most kMaxCodePoints characters and kMaxBytes bytes (the
// server's own limit). Plain functions; any thread.
class PlayerName {
public:
    // What is wrong with a name.
    enum class Problem { None, Blank, TooLong, ControlCharacter, InvalidText };

    static constexpr size_t kMaxCodePoints = MatchRules::kMaxNameCharacters;
    static constexpr size_t kMaxBytes = MatchRules::kMaxNameBytes;

    // The first problem of `name` as typed so far (an empty name is not a problem while typing).
    static Problem checkTyped(const std::string& name);
    // The first problem of `name` as it would be sent (`trimmed` first): also Blank for an empty name.
    static Problem checkFinal(const std::string& name);
    // `name` without leading and trailing spaces.
    static std::string trimmed(const std::string& name);
    // The text key that explains `problem` to the player ("ZRK,popup,..."); "" for None.
    static const char* messageKey(Problem problem);
    // Number of code points of well-formed UTF-8 `text`.
    static size_t codePoints(const std::string& text);
};
