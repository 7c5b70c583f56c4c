/*
 * Moves and releases the two counted references a PreparedEnvelope holds, its command and its run.
 * A move takes them over without retaining and nulls the source, so each reference is released
 * once, by its last holder.
 */
#include "server/pipeline/PreparedEnvelope.h"

#include "protocol/CmdData.h"
#include "protocol/StampData.h"

// Written by hand because of the raw pointers: a new field must be added both here and in the
// assignment.
PreparedEnvelope::PreparedEnvelope(PreparedEnvelope&& other) noexcept
    : command(other.command),
      rejected(other.rejected),
      uidHash(std::move(other.uidHash)),
      tokenHash(std::move(other.tokenHash)),
      runProblem(std::move(other.runProblem)),
      storedRun(std::move(other.storedRun)),
      quotedRun(std::move(other.quotedRun)),
      run(other.run),
      runReadable(other.runReadable),
      needsVerification(other.needsVerification),
      stands(other.stands),
      refusal(std::move(other.refusal)) {
    other.command = nullptr;
    other.run = nullptr;
}

PreparedEnvelope& PreparedEnvelope::operator=(PreparedEnvelope&& other) noexcept {
    // Without this test a self-move would release the command and then null it.
    if (this != &other) {
        if (command) command->release();
        command = other.command;
        other.command = nullptr;
        rejected = other.rejected;
        uidHash = std::move(other.uidHash);
        tokenHash = std::move(other.tokenHash);
        runProblem = std::move(other.runProblem);
        storedRun = std::move(other.storedRun);
        quotedRun = std::move(other.quotedRun);
        if (run) run->release();
        run = other.run;
        other.run = nullptr;
        runReadable = other.runReadable;
        needsVerification = other.needsVerification;
        stands = other.stands;
        refusal = std::move(other.refusal);
    }
    return *this;
}

PreparedEnvelope::~PreparedEnvelope() {
    if (command) command->release();
    if (run) run->release();
}
