#pragma once

#include <optional>
#include <string>

#include "server/storage/Store.h"

class CmdData;
class StampData;

// What a channel connection has proven so far: the account its envelopes were accepted for, as it stood
// after the last of them (its token digests, token generation and profile revision). While the database
// still holds that generation and revision, an envelope with the same credentials needs no other look-up.
// Used by the store thread that runs the channel's envelopes.
struct ChannelState {
    std::optional<AccountRecord> account;
};

// The credentials a channel's last envelope carried and their digests, so that the next envelope with the
// same ones needs no digests made (its I/O side keeps them; one thread at a time).
struct KnownCredentials {
    std::string uid;
    std::string token;
    std::string uidHash;
    std::string tokenHash;
};

// An envelope read and checked on an I/O thread, ready for the store thread.
struct PreparedEnvelope {
    PreparedEnvelope() = default;
    PreparedEnvelope(PreparedEnvelope&& other) noexcept;
    PreparedEnvelope& operator=(PreparedEnvelope&& other) noexcept;
    PreparedEnvelope(const PreparedEnvelope&) = delete;
    PreparedEnvelope& operator=(const PreparedEnvelope&) = delete;
    ~PreparedEnvelope();

    // The parsed envelope (retained; null when the text was not an envelope).
    CmdData* command = nullptr;
    // Its user id and token were not of a live login's form, or its command hash was wrong.
    bool rejected = false;
    std::string uidHash;
    std::string tokenHash;
    // Why the run of a 1102 may not be stored (empty when it may).
    std::string runProblem;
    // The run of a 1102 that may be stored, as the runs table keeps it (RunText::pack; made by the
    // verifier pool for a run it re-simulates).
    std::string storedRun;
    // The run's JSON string as the envelope wrote it (empty when the run was not read with the envelope).
    std::string quotedRun;
    // The run of a 1102 as it was read with the envelope (retained; null unless it is still to be
    // re-simulated), and whether its whole text read: neither the checks nor the re-simulation read the
    // text again.
    StampData* run = nullptr;
    bool runReadable = false;
    // A 1102 whose run is still to be re-simulated (CommandProcessor::verify).
    bool needsVerification = false;
    // The re-simulation's verdict: the run stands, or why not (kept with the refused run).
    bool stands = false;
    std::string refusal;
};
