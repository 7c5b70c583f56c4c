// Plays one match after another in the real window, as a player would go round: the main menu, the pre-match
// screen, the match (the autopilot at the controls), the result card, back to the menu; and prints the
// process's resident size each time the menu stands again, beside the heap in use and the heap held from the
// system (glibc's count: held but not in use is free memory the allocator keeps). Frames run at fixed steps as
// fast as they draw.
//   pendula-soak [--matches N] [--server HOST:PORT] [--training] [--idle FRAMES] [--size WxH] [--writable DIR]
// Without --server the game is offline and every match is a training. --idle first stays on the menu for
// that many frames (reported every 600) before the matches.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/Autopilot.h"
#include "game/level/GameLayer.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"

#include <SDL.h>

namespace {

// Resident and peak resident size of this process, MB.
void residentMb(double& now, double& peak) {
    // Both labels are six characters long, so the number is read from offset 6, in kB: "VmRSS:
    // 204800 kB" gives 200.0. If the file cannot be read, both sizes stay 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    now = peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) now = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024.0;
    }
}

// User and system time of all threads since the process began: 2.5 s and 1.25 s give 3.75.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

Facade* facade() {
    return Facade::getInstance();
}

// Presses and releases at the node's middle within one call, going from the node's own space
// through world space to UI coordinates: a node of 200 by 80 is hit at its local (100, 40). A null
// node is passed over.
void tap(engine::Node* node) {
    if (!node) return;
    const engine::Size size = node->getContentSize();
    const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(
        node->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f}));
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {frame});
    events->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {frame});
}

// A game that plays itself: step runs once a frame and goes through the phases in their declared
// order, then back to Menu. A phase keeps returning until the screens reach the state it waits
// for, and at most one change of phase happens in a frame.
class Soak : public GameApp {
public:
    Soak(int matches, bool training, int idle)
        : GameApp(PENDULA_PACKAGE_DIR), _matches(matches), _training(training), _idle(idle) {}
    // The scheduled callback captures this, so it has to go before the object does.
    ~Soak() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        if (auto* settings = dynamic_cast<SettingsProxy*>(facade()->retrieveProxy(SettingsProxy::NAME())))
            settings->getSettings()->setTutorialSeen(true);
        facade()->sendNotification("run_main_scene");
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1, [this](float dt) { step(dt); });
        std::printf("match  rss_mb  peak_mb  winner  score  frames  cpu_s  heap_mb  held_mb\n");
        return true;
    }

    int played() const { return _played; }

private:
    enum class Phase { Menu, PreMatch, Searching, Match, Card, Leaving };

    // The mediators are looked up afresh every frame, as they come and go with their screens.
    // settled is true only when there is a curtain, so the phases test it before they use curtain.
    void step(float dt) {
        ++_frames;
        auto* curtain = dynamic_cast<LoadingScreenMediator*>(facade()->retrieveMediator(LoadingScreenMediator::NAME()));
        auto* level = dynamic_cast<LevelMediator*>(facade()->retrieveMediator(LevelMediator::NAME()));
        const bool menu = facade()->retrieveMediator(MainMenuMediator::NAME()) != nullptr;
        const bool settled = curtain && !curtain->isAnimating();
        switch (_phase) {
            case Phase::Menu:
                // Counts only frames with the menu up and the curtain at rest, not necessarily in
                // a row; the 30th passes.
                if (!menu || !settled || ++_wait < 30) return;
                // First the menu alone for the idle frames: what frames cost without matches.
                if (_idle > 0) {
                    // Counts down, so rows fall where a multiple of 600 is left: 1000 idle frames
                    // report after 400 and after 1000.
                    if (--_idle % 600 == 0) report();
                    return;
                }
                if (!_training && !AppServiceWrapper::getInstance()->isLoggedIn()) return;
                _wait = 0;
                {
                    engine::Dictionary* body = engine::Dictionary::create();
                    body->setObject(engine::Integer::create(0), "level");
                    facade()->sendNotification("go_to_match", body);
                }
                _phase = Phase::PreMatch;
                return;
            case Phase::PreMatch:
                if (!settled || curtain->getAnimation() != "in") return;
                // Switched to local only if the curtain says it is online, and before the play
                // button, as the choice must stand when play is pressed.
                if (_training && curtain->isOnline()) tap(curtain->getLocalCheckBox().getNode());
                tap(curtain->getPlayButton().getNode());
                _phase = Phase::Searching;
                return;
            case Phase::Searching:
                if (!level || !level->getGameLayer()) return;
                _pilot = std::make_unique<Autopilot>(level->getGameLayer());
                _phase = Phase::Match;
                return;
            case Phase::Match:
                if (!level) return;
                if (!level->isFinished()) {
                    _pilot->update(dt);
                    return;
                }
                // The pilot was made on this match's layer, so it is dropped while the level is
                // still there. Winner and score are copied now because the row is printed in
                // Leaving, after the level mediator has gone.
                _pilot.reset();
                _winner = level->getWinner();
                _score = level->getPlayerScore();
                _phase = Phase::Card;
                return;
            case Phase::Card: {
                auto* card = dynamic_cast<PopupWinMenuMediator*>(facade()->retrieveMediator(PopupWinMenuMediator::NAME()));
                // Leaves the card up until its 90th frame before the tap that closes the round.
                if (!card || ++_wait < 90) return;
                _wait = 0;
                tap(card->getContent());
                _phase = Phase::Leaving;
                return;
            }
            case Phase::Leaving:
                // Waits until the level is gone, the menu is back and the curtain has finished its
                // "out" animation, then 30 such frames more, so each match's memory is read at the
                // same point of the round.
                if (level || !menu || !settled || curtain->getAnimation() != "out" || ++_wait < 30) return;
                _wait = 0;
                ++_played;
                report();
                _phase = Phase::Menu;
                if (_played >= _matches) {
                    // Asks the event loop to stop, so that runDesktop returns and main can compare
                    // played() with the matches asked for.
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }
                return;
        }
    }

    void report() {
        double now = 0, peak = 0;
        residentMb(now, peak);
        // Blocks mapped on their own (hblkhd) count both as in use and as held, so the two columns
        // differ by the free memory in the arenas. With 60 MB in use there, 80 MB of arena and 10
        // MB mapped, the row shows 70 and 90.
        const struct mallinfo2 heap = mallinfo2();
        std::printf("%5d  %6.1f  %7.1f  %6d  %5d  %6ld  %5.1f  %7.1f  %7.1f\n", _played, now, peak, _winner, _score,
                    _frames, cpuSeconds(), (heap.uordblks + heap.hblkhd) / 1048576.0,
                    (heap.arena + heap.hblkhd) / 1048576.0);
        std::fflush(stdout);
    }

    int _matches;
    bool _training;
    int _idle;
    Phase _phase = Phase::Menu;
    std::unique_ptr<Autopilot> _pilot;
    // _wait is shared by Menu, Card and Leaving, so each sets it to 0 on its way out. _winner and
    // _score are 0 until the first match ends.
    int _wait = 0, _played = 0, _winner = 0, _score = 0;
    long _frames = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int matches = 30, idle = 0;
    bool training = false;
    std::string server, writable;
    engine::DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null at the last argument, so an option without its value falls through to the usage
        // text.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--matches" && next) {
            matches = std::atoi(argv[++i]);
        } else if (arg == "--server" && next) {
            server = argv[++i];
        } else if (arg == "--idle" && next) {
            idle = std::atoi(argv[++i]);
        } else if (arg == "--training") {
            training = true;
        } else if (arg == "--writable" && next) {
            writable = argv[++i];
        } else if (arg == "--size" && next && std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2) {
        } else {
            std::fprintf(stderr,
                         "usage: pendula-soak [--matches N] [--server HOST:PORT] [--training] [--idle FRAMES] [--size WxH] "
                         "[--writable DIR]\n");
            return 2;
        }
    }
    if (server.empty()) {
        server = "127.0.0.1:1";  // nobody answers: offline
        // Menu holds an online run until the login is there, which would never come from this
        // address.
        training = true;
    }
    if (!writable.empty()) engine::FileUtils::getInstance()->setWritablePath(writable);
    if (!AppServiceWrapper::setServerOverride(server)) {
        std::fprintf(stderr, "pendula-soak: bad server address %s\n", server.c_str());
        return 2;
    }
    // Fixed steps, drawn as fast as the machine can (the file is never written: the run ends before).
    options.screenshotFile = "/dev/null";
    options.frames = 1 << 30;
    int code;
    int played;
    {
        // The inner block destroys the game before the facade and the service it uses; code and
        // played outlive it.
        Soak soak(matches, training, idle);
        code = engine::runDesktop(soak, options);
        played = soak.played();
    }
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    // 0 needs both a clean end of the loop and every match played, so a window closed early gives
    // 1. Bad arguments give 2.
    return code == 0 && played == matches ? 0 : 1;
}
