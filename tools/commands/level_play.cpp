// pendula-tool level play: runs a level headless with the real frame loop, the stamp worker recording the
// hero and replaying an opponent, and the autopilot (or, in a window, a person) at the controls.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/ArgumentCursor.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/platform/sdl/GLView.h"
#include "game/level/Input.h"
#include "game/match/HeadlessMatch.h"
#include "game/util/Utils.h"
#include "tools/ToolCommand.h"
#include "tools/commands/LevelVerb.h"

namespace {

// Plays one level in a HeadlessMatch and prints its events, counts and replay distances. play
// turns the command line into an Arguments and then into HeadlessMatch::Options, and playMatch
// runs either the plain loop or the window. Both routes keep the same order: load, seed the random
// numbers, start, then step and report until matchOver. Once the loop has ended, finish yields the
// hero's run for --record and the result lines are printed. The match is gone by the time play
// ends the director.
constexpr const char* kUsage =
    "usage: pendula-tool level play --level N [--autopilot [--human [--newcomer] [--reaction MS]\n"
    "                               [--timing-noise MS] [--aim-noise DEG] [--top-speed V]\n"
    "                               [--swipe-every S]]]\n"
    "                               [--seconds S] [--record FILE [--plain]]\n"
    "                               [--opponent FILE] [--funnel] [--magnet] [--catapult] [--fast]\n"
    "                               [--window [--screenshot FILE.png]] [--seed N] [--package DIR]\n"
    "                               [--quiet] [--trace]\n"
    "\n"
    "Runs level N for S seconds of match time (180 by default; the match also ends when the hero has\n"
    "scored 3) at 60 frames per second, paced to the wall clock as a window is, so a run of S seconds\n"
    "takes S seconds. The stamp worker records the hero and replays the opponent on the match clock (the\n"
    "time of the world's steps). Headless, nothing only drawing needs is done.\n"
    "  --autopilot    the autopilot plays the hero (headless without it the hero stays still, which\n"
    "                 suits watching an --opponent)\n"
    "  --human        the autopilot plays with a person's limits: it acts a reaction time (--reaction,\n"
    "                 250 ms) after it sees something, every press and release lands up to --timing-noise\n"
    "                 (100 ms) early or late, pushes are off their line by up to --aim-noise (20 degrees),\n"
    "                 it pumps a swing up to --top-speed (6.5 m/s) with a swipe at most every\n"
    "                 --swipe-every (0.25 s), and it knows only the anchors it has seen on screen; --seed\n"
    "                 seeds it too\n"
    "  --newcomer     with --human: a person in their first matches (reaction 350 ms, timing noise\n"
    "                 130 ms, aim noise 28 degrees); the options above still change each limit\n"
    "  --window       shows the match in a window; without --autopilot you play the hero: space (or a\n"
    "                 pressed mouse button) holds the rope, arrows / WASD are the level's keys, a drag of\n"
    "                 5 points or more pushes in its direction\n"
    "  --screenshot FILE.png  runs the window at fixed steps and saves its last frame (with\n"
    "                 SDL_VIDEODRIVER=offscreen no display is needed)\n"
    "  --record FILE  writes the hero's run, mirrored for the other side, in the local run file format\n"
    "                 (zlib-compressed JSON, level 9); with --plain as JSON text\n"
    "  --opponent FILE  replays a run (either format) as the enemy and reports how closely it follows it\n"
    "  --funnel, --magnet, --catapult  the hero's boosts\n"
    "  --fast         runs the frames back to back, as fast as the machine allows; the match clock is\n"
    "                 the time of the world's steps, so a run recorded or replayed this way is the same\n"
    "                 as one paced to the wall clock\n"
    "  --seed N       draws the stars on offer from this seed (default: the clock)\n"
    "  --package DIR  the game package (default: the build's)\n"
    "  --quiet        only the result lines\n"
    "  --trace        also every change of what the autopilot is doing\n"
    "Prints the events (ropes, stars, scores, resets) and, with an opponent,\n"
    "  replay-all samples=M p95=X max=Y   (metres between the enemy and its run at every state stamp)\n"
    "then the rope releases and those whose free flight passes within reach of another anchor for at\n"
    "least 250 ms (gravity alone: walls and pushes are left out)\n"
    "  catch releases=N window=M\n"
    "and one line\n"
    "  result level=N seconds=S scores=K ropes=R pushes=P resets=Q\n"
    "and with an opponent\n"
    "  replay samples=M p95=X max=Y       (as replay-all where the two compare: not right after a jump of\n"
    "                                      the run, a reset or a portal exit, nor after the enemy's own\n"
    "                                      portal trip, which follows its own rules)";

// Filled by parse and then read only. Reporter and PlayApp keep references to it, so it has to
// outlive both; it lives in play for the whole run. A level, seed or limit of -1 means the option
// was not given.
struct Arguments {
    int level = -1;
    bool autopilot = false;
    bool human = false;
    bool newcomer = false;
    // Each limit given on the command line (negative: the preset's).
    double reactionMs = -1.0, timingNoiseMs = -1.0, aimNoiseDegrees = -1.0, topSpeed = -1.0, swipeEvery = -1.0;
    double seconds = 180.0;
    std::string record;
    bool plain = false;
    std::string opponent;
    bool magnet = false, funnel = false, catapult = false;
    bool fast = false;
    bool window = false;
    std::string screenshot;
    bool quiet = false;
    bool trace = false;
    long seed = -1;
    std::string package = tool::packageDirectory();
};

// The whole text must be a finite number: "5s" fails because parsing stops at the s, and "inf" and
// "nan" fail as well. Ranges are left to the caller. out is written even on failure, so it may be
// used only after a true result.
bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

// Returns an empty string when the arguments are fine, else what is wrong.
std::string parse(const std::vector<std::string>& args, Arguments& a) {
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& arg = cursor.current();
        std::string text;
        if (arg == "--level") {
            double level;
            // The number is read as a double, so 2.5 is refused by the floor test while 2.0 passes
            // as 2. The upper limit is checked before the cast to int below, which keeps that cast
            // in range.
            if (!cursor.value(text) || !parseNumber(text, level) || level < 0 || level != std::floor(level) ||
                level > 1e6)
                return "--level takes a level number";
            a.level = static_cast<int>(level);
        } else if (arg == "--seconds") {
            // The value goes straight into the arguments, even one that is out of range. That does
            // no harm because play stops on any returned message.
            if (!cursor.value(text) || !parseNumber(text, a.seconds) || a.seconds <= 0.0 || a.seconds > 3600.0)
                return "--seconds takes a positive number of seconds (at most 3600)";
        } else if (arg == "--record") {
            if (!cursor.value(a.record)) return "--record takes a file";
        } else if (arg == "--opponent") {
            if (!cursor.value(a.opponent)) return "--opponent takes a file";
        } else if (arg == "--seed") {
            double seed;
            // The cap of 2e9 lets the seed fit a long of 32 bits as well as the unsigned value
            // that play derives from it.
            if (!cursor.value(text) || !parseNumber(text, seed) || seed < 0 || seed != std::floor(seed) ||
                seed > 2e9)
                return "--seed takes a whole number";
            a.seed = static_cast<long>(seed);
        } else if (arg == "--package") {
            if (!cursor.value(a.package)) return "--package takes a directory";
        } else if (arg == "--autopilot") {
            a.autopilot = true;
        } else if (arg == "--human") {
            a.human = true;
        } else if (arg == "--newcomer") {
            a.newcomer = true;
        } else if (arg == "--reaction" || arg == "--timing-noise" || arg == "--aim-noise" ||
                   arg == "--top-speed" || arg == "--swipe-every") {
            double number;
            // One range serves all five limits, whatever their unit. Refusing negative numbers
            // keeps -1 free to mean "not given", so an explicit 0 is still recognised as a choice.
            if (!cursor.value(text) || !parseNumber(text, number) || number < 0.0 || number > 5000.0)
                return arg + " takes a number from 0 to 5000";
            if (arg == "--reaction") a.reactionMs = number;
            if (arg == "--timing-noise") a.timingNoiseMs = number;
            if (arg == "--aim-noise") a.aimNoiseDegrees = number;
            if (arg == "--top-speed") a.topSpeed = number;
            if (arg == "--swipe-every") a.swipeEvery = number;
        } else if (arg == "--plain") {
            a.plain = true;
        } else if (arg == "--magnet") {
            a.magnet = true;
        } else if (arg == "--funnel") {
            a.funnel = true;
        } else if (arg == "--catapult") {
            a.catapult = true;
        } else if (arg == "--fast") {
            a.fast = true;
        } else if (arg == "--window") {
            a.window = true;
        } else if (arg == "--screenshot") {
            if (!cursor.value(a.screenshot)) return "--screenshot takes a file";
        } else if (arg == "--trace") {
            a.trace = true;
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else {
            return "unknown argument '" + arg + "'";
        }
    }
    // Checks that combine options wait until the loop has seen every argument, so the order on the
    // command line does not matter: --plain may come before --record.
    if (a.level < 0) return "--level is required";
    if (a.plain && a.record.empty()) return "--plain goes with --record";
    if (a.human && !a.autopilot) return "--human goes with --autopilot";
    if (a.newcomer && !a.human) return "--newcomer goes with --human";
    // Tests for >= 0 and not > 0, so that even a limit of 0 without --human is reported and not
    // silently dropped.
    if (!a.human && (a.reactionMs >= 0.0 || a.timingNoiseMs >= 0.0 || a.aimNoiseDegrees >= 0.0 ||
                     a.topSpeed >= 0.0 || a.swipeEvery >= 0.0))
        return "the limits of a person go with --human";
    if (!a.autopilot && !a.window && a.opponent.empty()) {
        return "headless, nothing happens without --autopilot or --opponent (or play in a --window)";
    }
    if (a.fast && a.window) return "--fast and --window do not go together";
    if (!a.screenshot.empty() && !a.window) return "--screenshot goes with --window";
    return "";
}

// Returns false when the file cannot be opened. An empty file is a success with empty text.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

// A run file is either JSON text or the local run file format (one zlib stream of it).
std::string runText(const std::string& bytes) {
    // The first character that is not white space decides the format. A zlib stream cannot be
    // taken for JSON, since the low four bits of its first byte are 8 while '{' is 0x7B.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && bytes[first] == '{') return bytes;
    return Utils::decompress_string(bytes.data(), bytes.size());
}

// Nearest-rank percentile: the smallest value that at least the given share of values does not
// exceed. With 50 values and 0.95, 47.5 rounds up to 48, which is index 47. The list is taken by
// value so that sorting leaves the caller's order alone.
float percentile(std::vector<float> values, double share) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Prints what happened in the last frame.
class Reporter {
public:
    explicit Reporter(const Arguments& a) : _a(a) {}
    // Called once per frame by both loops. What was already printed is remembered in _traced and
    // _status, so one Reporter has to serve the whole match; a new one would print the old replay
    // distances again.
    void report(HeadlessMatch& match) {
        if (_a.trace) {
            // The list is read from _traced onwards, which relies on it growing at the end during
            // a match. Several stamps in one frame give several lines, all with the current match
            // time.
            const auto& errors = match.getReplayErrors();
            for (; _traced < errors.size(); ++_traced) {
                std::printf("%8.2f s  replay: %.4f m off\n", static_cast<double>(match.getTime()),
                            static_cast<double>(errors[_traced]));
            }
            // Printed on a change only, so a status that lasts many frames takes a single line.
            if (match.getAutopilotStatus() != _status) {
                _status = match.getAutopilotStatus();
                std::printf("%8.2f s  autopilot: %s\n", static_cast<double>(match.getTime()),
                            _status.c_str());
            }
        }
        // Events are taken from the match even with --quiet; the flag only suppresses the
        // printing.
        for (const auto& event : match.takeEvents()) {
            if (!_a.quiet) std::printf("%8.2f s  %s\n", static_cast<double>(event.time), event.what.c_str());
        }
    }

private:
    const Arguments& _a;
    std::string _status;
    size_t _traced = 0;
};

bool matchOver(const Arguments& a, const HeadlessMatch& match) {
    // The clock is a float built up from steps, so it can land just short of the limit. The slack
    // of 0.0001 s lets 179.99995 count as 180 and avoids an extra frame.
    return match.getScores() >= 3 || match.getTime() >= static_cast<float>(a.seconds) - 1e-4f;
}

int playHeadless(const Arguments& a, const HeadlessMatch::Options& options, HeadlessMatch& match) {
    std::string error;
    if (!match.load(options, &error)) {
        std::fprintf(stderr, "pendula-tool level play: %s\n", error.c_str());
        return tool::kExitBadInput;
    }
    // The stars on offer are drawn at random; a seed makes a run repeatable.
    if (a.seed >= 0) srand48(a.seed);
    const float dt = 1.0f / 60.0f;
    engine::Director::getInstance()->setAnimationInterval(dt);
    Reporter reporter(a);
    match.start();
    // k numbers the frames from 0 for the wall-clock pacing. --fast skips just the wait; the step
    // stays 1/60 s, so the simulation receives the same steps either way. Each frame is reported
    // before matchOver is asked again, so the events of the last one are printed too.
    for (long k = 0; !matchOver(a, match); ++k) {
        if (!a.fast) match.waitForFrame(k);
        match.frame(dt);
        reporter.report(match);
    }
    return tool::kExitOk;
}

// The match in the game's window. A person plays through the same input state the level screen's joystick
// fills: a pressed mouse button (a touch) holds the rope, a drag of 5 points or more pushes its way.
class PlayApp : public engine::Application {
public:
    // The options are copied, but the arguments and the match are held by reference. The caller
    // reads the match after the window has closed, so it must outlive this object.
    PlayApp(const Arguments& a, const HeadlessMatch::Options& options, HeadlessMatch& match)
        : _a(a), _options(options), _match(match), _reporter(a) {}
    ~PlayApp() override {
        // Balances the retain in listenToTouches. The pointer is still null when the autopilot
        // plays or when loading failed.
        if (_touches) _touches->release();
    }

    bool applicationDidFinishLaunching() override {
        engine::Director* director = engine::Director::getInstance();
        director->setAnimationInterval(1.0f / 60.0f);
        director->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
        // Frames wider than 720 pixels use a content scale of 2; exactly 720 stays at 1.
        director->setContentScaleFactor(director->getFrameSize().width > 720.0f ? 2.0f : 1.0f);
        std::string error;
        // A failed load prints its reason here and ends the launch. playInWindow then sees through
        // loaded() that there was no match.
        if (!_match.load(_options, &error)) {
            std::fprintf(stderr, "pendula-tool level play: %s\n", error.c_str());
            return false;
        }
        // Touches are connected only when no autopilot steers, so the two do not write to the same
        // input.
        if (!_options.autopilot) listenToTouches();
        if (_a.seed >= 0) srand48(_a.seed);
        _match.start();
        // Before the game layer's own update, so the input of this frame is in place.
        director->getScheduler()->scheduleUpdate(this, -100, [this](float dt) { tick(dt); });
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool loaded() const { return _match.getLayer() != nullptr; }

private:
    // Runs ahead of the game's update, so the results of a frame can be gathered only at the next
    // tick. The first tick just steers with dt0; the second collects with dt0, reports, and then
    // steers with dt1. The match end is therefore noticed one tick after the frame that caused it.
    void tick(float dt) {
        if (_frames++ > 0) _match.collect(_lastDt);
        _reporter.report(_match);
        if (matchOver(_a, _match)) {
            // Closing the view is what ends the window's loop. The early return keeps a finished
            // match from receiving further input.
            if (auto* view = dynamic_cast<engine::GLView*>(engine::Director::getInstance()->getView()))
                view->close();
            return;
        }
        _match.steer(dt);
        _lastDt = dt;
    }

    void listenToTouches() {
        _touches = engine::EventListenerTouchOneByOne::create();
        // The listener comes from create() and is kept in a member beyond this call, so it needs a
        // reference of its own.
        _touches->retain();
        _touches->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
            // A touch anywhere on the screen takes hold of the rope, and its position becomes the
            // origin for measuring a drag.
            _match.getSession().getInput().setKeyStatus(InputFrame::KEY_ROPE, true);
            _last = touch->getLocation();
            return true;
        };
        _touches->onTouchMoved = [this](engine::Touch* touch, engine::Event*) {
            const engine::Vec2 delta = touch->getLocation() - _last;
            // _last stays put while the distance is short, so slow drags add up: three moves of 2
            // points measure 2, 4 and then 6, and the third one pushes. After a push, measuring
            // starts again from the current point.
            if (delta.length() < 5.0f) return;
            _last = touch->getLocation();
            Input* input = &_match.getSession().getInput();
            input->setRatioValue(InputFrame::RATIO_ROPE, 0.0f);
            input->setKeyStatus(InputFrame::KEY_PUSH, true);
            // Only the direction is passed on; a long drag pushes no harder than one of 5 points.
            input->setVector(delta.normalized());
        };
        _touches->onTouchEnded = [this](engine::Touch*, engine::Event*) { _match.getSession().getInput().reset(); };
        // A cancelled touch resets the input just as a lifted one does, so an interrupted press
        // does not leave the rope held.
        _touches->onTouchCancelled = _touches->onTouchEnded;
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_touches, 1);
    }

    const Arguments& _a;
    HeadlessMatch::Options _options;
    HeadlessMatch& _match;
    Reporter _reporter;
    engine::EventListenerTouchOneByOne* _touches = nullptr;
    engine::Vec2 _last;
    long _frames = 0;
    float _lastDt = 0.0f;
};

int playInWindow(const Arguments& a, const HeadlessMatch::Options& options, HeadlessMatch& match) {
    engine::DesktopOptions desktop;
    desktop.title = "Pendula level " + std::to_string(a.level);
    if (!a.screenshot.empty()) {
        // Fixed steps for the whole run, then the last frame as a picture.
        desktop.screenshotFile = a.screenshot;
        // Turns match seconds into a frame count at 60 per second: 2.5 s gives 150. Rounding keeps
        // a product that falls slightly below a whole number from losing a frame.
        desktop.frames = static_cast<int>(std::lround(a.seconds * 60.0));
    }
    PlayApp app(a, options, match);
    const int code = engine::runDesktop(app, desktop);
    // Both tests are needed: the code tells whether the window loop itself failed, and loaded()
    // whether the match ever got its layer.
    if (code != 0 || !app.loaded()) {
        std::fprintf(stderr, "pendula-tool level play: the window did not run\n");
        return tool::kExitBadInput;
    }
    return tool::kExitOk;
}

// Plays the match, writes its run and prints the result.
int playMatch(const Arguments& a, const HeadlessMatch::Options& options) {
    // A local, so the match is destroyed when this function returns, before play ends the
    // director.
    HeadlessMatch match;
    const int code = a.window ? playInWindow(a, options, match) : playHeadless(a, options, match);
    if (code != tool::kExitOk) return code;
    // Called once the loop is over, whether or not the run is recorded, and before any of the
    // counts below are read.
    const std::string run = match.finish();
    if (!a.record.empty()) {
        const std::string bytes = a.plain ? run : Utils::compress_string(run, 9);
        std::ofstream out(a.record, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // One test covers a file that did not open, a write that failed and a compression that
        // returned nothing.
        if (!out || bytes.empty()) {
            std::fprintf(stderr, "pendula-tool level play: cannot write %s\n", a.record.c_str());
            return tool::kExitBadInput;
        }
    }
    // Without samples the line still appears, with zeros for both distances; samples=0 tells this
    // apart from a perfect replay.
    auto replayLine = [](const char* prefix, const std::vector<float>& errors) {
        const float worst = errors.empty() ? 0.0f : *std::max_element(errors.begin(), errors.end());
        std::printf("%s samples=%zu p95=%.4f max=%.4f\n", prefix, errors.size(),
                    static_cast<double>(percentile(errors, 0.95)), static_cast<double>(worst));
    };
    // Every stamp, for the record; the last line counts the stamps where enemy and run compare.
    if (!a.opponent.empty()) replayLine("replay-all", match.getReplayErrors());
    std::printf("catch releases=%d window=%d\n", match.getReleases(), match.getCatchableReleases());
    std::printf("result level=%d seconds=%.2f scores=%d ropes=%d pushes=%d resets=%d\n", a.level,
                static_cast<double>(match.getTime()), match.getScores(), match.getRopes(), match.getPushes(),
                match.getResets());
    if (!a.opponent.empty()) replayLine("replay", match.getComparableReplayErrors());
    return tool::kExitOk;
}

int play(const std::vector<std::string>& args) {
    // Help is looked for before parsing, so --help works even next to arguments that parse would
    // refuse.
    if (tool::wantsHelp(args)) {
        std::printf("%s\n", kUsage);
        return tool::kExitOk;
    }
    Arguments a;
    const std::string problem = parse(args, a);
    if (!problem.empty()) {
        std::fprintf(stderr, "pendula-tool level play: %s\n\n%s\n", problem.c_str(), kUsage);
        return tool::kExitUsage;
    }
    HeadlessMatch::Options options;
    options.level = a.level;
    options.packageDir = a.package;
    options.autopilot = a.autopilot;
    options.drawn = a.window;
    if (a.human) {
        // Without --seed the autopilot's limits use seed 1, so they start from the same seed on
        // every run, although the stars are drawn differently.
        const unsigned seed = a.seed >= 0 ? static_cast<unsigned>(a.seed) : 1u;
        Autopilot::Limits& limits = options.limits;
        // The preset is assigned first and the given limits replace single fields of it
        // afterwards. With --newcomer --reaction 200, the reaction becomes 0.2 s and the other
        // limits keep the newcomer's values.
        limits = a.newcomer ? Autopilot::newcomer(seed) : Autopilot::human(seed);
        // The command line takes milliseconds and degrees, the limits take seconds and radians:
        // 250 ms becomes 0.25 and 20 degrees about 0.349. Speed and swipe interval pass through
        // unchanged.
        if (a.reactionMs >= 0.0) limits.reaction = static_cast<float>(a.reactionMs / 1000.0);
        if (a.timingNoiseMs >= 0.0) limits.timingNoise = static_cast<float>(a.timingNoiseMs / 1000.0);
        if (a.aimNoiseDegrees >= 0.0)
            limits.aimNoise = static_cast<float>(a.aimNoiseDegrees * 3.14159265358979 / 180.0);
        if (a.topSpeed >= 0.0) limits.topSpeed = static_cast<float>(a.topSpeed);
        if (a.swipeEvery >= 0.0) limits.swipeEvery = static_cast<float>(a.swipeEvery);
    }
    options.magnet = a.magnet;
    options.funnel = a.funnel;
    options.catapult = a.catapult;
    if (!a.opponent.empty()) {
        std::string bytes;
        // The file is read before any match exists, so an unreadable path ends the command without
        // opening a window.
        if (!readFile(a.opponent, bytes)) {
            std::fprintf(stderr, "pendula-tool level play: cannot read %s\n", a.opponent.c_str());
            return tool::kExitBadInput;
        }
        options.opponent = runText(bytes);
    }

    const int code = playMatch(a, options);
    // Everything the match left for the end of the frame goes now.
    engine::Director::getInstance()->end();
    return code;
}

}  // namespace

// Runs during static initialisation, which is how the level command learns of this verb without
// naming it.
PENDULA_LEVEL_VERB(play, "play",
                   "play --level N [--autopilot] [--seconds S] [--record FILE] [--opponent FILE] ...\n"
                   "               runs the level headless with the stamp worker; see 'level play --help'",
                   play);
