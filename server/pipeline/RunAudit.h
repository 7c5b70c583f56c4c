#pragma once

#include <cstddef>
#include <string>

class RunVerifier;
class Store;

// The check of runs stored before the server re-simulated runs ("pendula-server verify-runs"): each run
// without a verdict is re-simulated and gets one; a refused run leaves the boards. A batch per transaction;
// on PostgreSQL each batch stays locked by its checker and others skip it, so several processes share the
// work. The store's thread.
struct RunAudit {
    size_t stand = 0;
    size_t refused = 0;

    // Checks every unchecked run, `batch` at a time; false with `error` when the database failed (the
    // batches committed before stay checked).
    bool run(Store& store, const RunVerifier& verifier, size_t batch, std::string& error);
};
