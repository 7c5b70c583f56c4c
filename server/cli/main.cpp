// pendula-server: the game server. Reads its options, opens the database, plants the seed runs, and serves
// until SIGTERM.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/ProgramPaths.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/ReplyCache.h"
#include "server/pipeline/RunAudit.h"
#include "server/pipeline/StoreWorker.h"
#include "server/pipeline/VerifierPool.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/transport/GameServer.h"
#include "server/transport/ServerOptions.h"
#include "server/metrics/Metrics.h"
#include "server/web/WebSite.h"


int main(int argc, char** argv) {
    // Looked for ahead of the real parsing, so --version answers even beside options that parse
    // would refuse.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pendula-server %s\n", PENDULA_VERSION);
            return 0;
        }
    }
    ServerOptions options;
    bool help = false;
    std::string error;
    if (!ServerOptions::parse(argc, argv, options, help, error)) {
        std::fprintf(stderr, "pendula-server: %s (see --help)\n", error.c_str());
        // Exit status 2 means a bad command line; the start-up failures further down return 1.
        return 2;
    }
    if (help) {
        std::fputs(ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    // Installed, the configuration and seed runs sit under share/; in a build tree, in the package and the
    // source tree.
    if (options.config.empty())
        options.config = engine::findDataDirectory(PENDULA_INSTALLED_PACKAGE, PENDULA_PACKAGE_DIR) + "/config.json";
    // Defaults fill in only what the command line left empty, so an explicit option wins.
    if (options.seedLevels.empty()) options.seedLevels = SeedRuns::defaultLevels();
    if (options.seedDirectory.empty())
        options.seedDirectory =
            engine::findDataDirectory(std::string(PENDULA_INSTALLED_SERVER_DATA) + "/seeds", PENDULA_SEED_DIR);

    // The level scenes give the bounds every stored run must keep to.
    RunLimits runLimits;
    const std::string levelDirectory =
        engine::findDataDirectory(std::string(PENDULA_INSTALLED_SERVER_DATA) + "/levels", PENDULA_PACKAGE_DIR);
    runLimits.levels = RunValidator::loadLevels(levelDirectory, runLimits.maxLevel, error);
    if (runLimits.levels.empty()) {
        std::fprintf(stderr, "pendula-server: no level scenes in %s %s\n", levelDirectory.c_str(), error.c_str());
        return 1;
    }
    // Levels were loaded, but loadLevels may still have left a message; it is logged and start-up
    // goes on.
    if (!error.empty()) engine::log("pendula-server: %s", error.c_str());
    runLimits.matchSlackMs = options.matchSlackMs;
    runLimits.verifier = RunValidator::loadVerifier(levelDirectory, error);
    if (!runLimits.verifier) {
        std::fprintf(stderr, "pendula-server: the level scenes in %s do not load %s\n", levelDirectory.c_str(),
                     error.c_str());
        return 1;
    }

    auto keys = AccessKeys::fromConfigFile(options.config, error);
    if (!keys) {
        std::fprintf(stderr, "pendula-server: %s\n", error.c_str());
        return 1;
    }
    auto connection = ConnectionFactory::open(options.database, error);
    if (!connection) {
        std::fprintf(stderr, "pendula-server: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    Store store(*connection);
    // The verify mode brings the schema up to date, audits the stored runs and exits. It plants no
    // seeds and opens no port.
    if (options.verifyRuns) {
        if (!store.migrate(error)) {
            std::fprintf(stderr, "pendula-server: database: %s\n", error.c_str());
            return 1;
        }
        RunAudit audit;
        if (!audit.run(store, *runLimits.verifier, options.batchSize, error)) {
            std::fprintf(stderr, "pendula-server: verify-runs: %s\n", error.c_str());
            return 1;
        }
        std::printf("verify-runs: %zu stand, %zu refused\n", audit.stand, audit.refused);
        // Refused runs do not change the exit status: 0 says that the audit completed, and the
        // counts are in the printed line.
        return 0;
    }
    // The short circuit matters: seeds are planted only once the migration has succeeded.
    if (!store.migrate(error) ||
        !SeedRuns::plant(store, options.seedLevels, options.seedDirectory, options.replaceSeeds, error)) {
        std::fprintf(stderr, "pendula-server: database: %s\n", error.c_str());
        return 1;
    }
    // Releases what start-up left in the autorelease pool before the long-running part begins.
    engine::AutoreleasePool::shared().drain();

    // Every connection holds a descriptor: take what the system allows.
    rlimit limit{};
    // A process may raise its soft limit as far as the hard limit without special rights.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // A failure here is not fatal: the limit is read again below, so the cap is worked out
        // from the value really in force.
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // ...and keep the connections below it, so that the database and the accept loop always have a
    // descriptor (a process at its limit can accept nothing, not even the health check).
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const size_t cap = ServerOptions::connectionCap(options.maxConnections, static_cast<size_t>(limit.rlim_cur),
                                                        options.storeThreads);
        if (cap < options.maxConnections) {
            engine::log("pendula-server: %zu connections at most (the open-files limit is %llu)", cap,
                        static_cast<unsigned long long>(limit.rlim_cur));
            // The option is only ever lowered, and never below 1, even when the cap comes out as
            // 0.
            options.maxConnections = std::max<size_t>(1, cap);
        }
    }

    // SQLite has one writer; PostgreSQL takes a few connections, each with its own store thread.
    std::vector<std::unique_ptr<SqlConnection>> connections;
    // The order of these declarations matters. Locals are destroyed in reverse, so processors go
    // before the stores they were given, and stores before their connections.
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<CommandProcessor>> processors;
    std::vector<CommandProcessor*> lanes;
    // The first lane reuses the store that start-up migrated and seeded, which is why the loop
    // below starts at 1.
    processors.push_back(std::make_unique<CommandProcessor>(store, *keys, runLimits));
    const bool shared = std::string(connection->dialect()) == "postgresql";
    // With storeThreads at 4 on PostgreSQL this adds three connections, making four lanes. With
    // another dialect, or storeThreads at 0 or 1, the first lane stays alone.
    for (size_t i = 1; shared && i < options.storeThreads; ++i) {
        connections.push_back(ConnectionFactory::open(options.database, error));
        if (!connections.back()) {
            // The first connection counts as number 1, so index i is reported as i + 1.
            std::fprintf(stderr, "pendula-server: cannot open database connection %zu: %s\n", i + 1,
                         error.c_str());
            return 1;
        }
        stores.push_back(std::make_unique<Store>(*connections.back()));
        processors.push_back(std::make_unique<CommandProcessor>(*stores.back(), *keys, runLimits));
    }
    // The compressed replies kept for reuse, shared by the processors (which hand them out) and the server.
    ReplyCache replies(options.replyCacheBytes);
    for (auto& processor : processors) {
        processor->setReplyCache(&replies);
        // These are borrowed pointers: processors keeps ownership and, being declared earlier,
        // outlives the worker that uses them.
        lanes.push_back(processor.get());
    }
    // From here on main no longer uses the stores directly; the web site's work reaches them
    // through the worker's queue.
    StoreWorker worker(lanes, options.batchSize);
    ServerMetrics::instance().setEnabled(options.metrics);
    // The callback holds the worker by reference, so it may be called only while the worker
    // exists.
    ServerMetrics::instance().setQueueDepth([&worker]() { return worker.backlog(); });

    // The pages, the console and the metrics. The texts and level scenes come from the game's package.
    WebSiteOptions web;
    web.staticDirectory = options.webDirectory.empty()
                              ? engine::findDataDirectory(std::string(PENDULA_INSTALLED_SERVER_DATA) + "/web",
                                                          PENDULA_WEB_DIR)
                              : options.webDirectory;
    web.levelDirectory = levelDirectory;
    web.textDirectory =
        engine::findDataDirectory(std::string(PENDULA_INSTALLED_SERVER_DATA) + "/texts",
                                  std::string(PENDULA_PACKAGE_DIR) + "/texts");
    for (const auto& level : runLimits.levels) web.levels.push_back(level.first);
    web.operatorKeyFile = options.operatorKeyFile;
    web.clientKeys = {keys->applicationId(), keys->secretKey(), keys->sharedKey()};
    web.loopbackOnly = options.bind.rfind("127.", 0) == 0 || options.bind == "::1";
    // Declared before the site because the site's callback keeps a reference to it.
    std::atomic<size_t> webLanes{0};
    auto site = WebSite::create(
        web,
        [&worker, &webLanes](std::function<bool(Store&)> work, std::function<void(bool)> done) {
            StoreWorker::Task task;
            // Adapts the site's work, which expects a Store, to a task, which is handed a
            // CommandProcessor. The store is therefore the one belonging to whichever processor
            // runs the task.
            task.work = [work = std::move(work)](CommandProcessor& processor) { return work(processor.store()); };
            task.done = std::move(done);
            // Successive jobs pass 0, 1, 2 and so on as the lane argument. Relaxed ordering is
            // enough because the counter only has to give distinct numbers and guards no other
            // data. The result of submit goes back to the site, so it learns when a job was not
            // accepted.
            return worker.submit(std::move(task), webLanes.fetch_add(1, std::memory_order_relaxed));
        },
        error);
    if (!site) {
        std::fprintf(stderr, "pendula-server: %s\n", error.c_str());
        return 1;
    }
    // The server is given references to the worker, the pool and the site, so all three are built
    // before it and destroyed after it.
    VerifierPool verifiers(GameServer::verifierThreads(options));
    GameServer server(options, worker, verifiers, site.get());
    if (!server.listen(error)) {
        std::fprintf(stderr, "pendula-server: %s\n", error.c_str());
        return 1;
    }
    // Scripts wait for this line to know the port.
    std::printf(
        "pendula-server listening on %s:%u (%s database, %zu I/O threads, %zu store threads, %zu verifier "
        "threads)\n",
        options.bind.c_str(), server.port(), connection->dialect(), GameServer::ioThreads(options),
        worker.threads(), verifiers.threads());
    // Output to a pipe is buffered in full, so without the flush a waiting script would not see
    // the line while run() is blocking.
    std::fflush(stdout);
    server.run();
    // The worker stops last because it refuses tasks once stopping, and the pool's remaining jobs
    // may still have results to store.
    verifiers.stop();
    worker.stop();
    engine::log("pendula-server stopped");
    return 0;
}
