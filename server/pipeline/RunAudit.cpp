/*
 * Checks stored runs that have no verdict yet, one transaction per batch, and writes each outcome
 * back. It ends when a read returns no runs, so it relies on `setVerdict` taking a run out of the
 * unchecked set.
 */
#include "server/pipeline/RunAudit.h"

#include <optional>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "game/verify/RunVerifier.h"
#include "server/pipeline/RunText.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

bool RunAudit::run(Store& store, const RunVerifier& verifier, size_t batch, std::string& error) {
    SqlConnection& db = store.connection();
    for (;;) {
        if (!db.begin()) {
            error = "cannot start a transaction";
            return false;
        }
        std::vector<RunRecord> runs;
        if (!store.uncheckedRuns(static_cast<int>(batch), runs)) {
            db.rollback();
            error = "cannot read the unchecked runs";
            return false;
        }
        if (runs.empty()) {
            db.rollback();
            return true;
        }
        for (const RunRecord& stored : runs) {
            const std::optional<std::string> text = RunText::unpack(stored.world);
            RunClaim claim;
            claim.level = stored.level;
            claim.score = stored.score;
            claim.timeMs = stored.timeMs;
            // A run that does not unpack is never simulated; the default verdict stands in and the
            // outcome becomes "damaged run".
            const RunVerdict verdict = text ? verifier.verifyText(*text, claim) : RunVerdict{};
            const std::string outcome =
                verdict.accepted ? std::string(kRunStands) : text ? verdict.reason : std::string("damaged run");
            // One failed write rolls back the verdicts of the whole batch.
            if (!store.setVerdict(stored.runId, outcome)) {
                db.rollback();
                error = "cannot store a verdict";
                return false;
            }
            if (verdict.accepted) {
                ++stand;
            } else {
                ++refused;
                engine::log("verify-runs: run %s refused: %s", stored.runId.c_str(), outcome.c_str());
            }
            // Drained after each run, so autoreleased objects do not pile up over a batch.
            engine::AutoreleasePool::shared().drain();
        }
        // Batches committed earlier keep their verdicts when a later one fails.
        if (!db.commit()) {
            error = "cannot commit the verdicts";
            return false;
        }
    }
}
