#pragma once

#include <string>

class CmdData;

// What a channel connection has proven so far: the account its envelopes were accepted for.
struct ChannelState {
    std::string objectId;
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
    // The run of a 1102 that may be stored, as the runs table keeps it (RunText::pack).
    std::string storedRun;
    // A 1102 whose run is still to be re-simulated (CommandProcessor::verify).
    bool needsVerification = false;
    // The re-simulation's verdict: the run stands, or why not (kept with the refused run).
    bool stands = false;
    std::string refusal;
};
