/*
 * Drives a loop of search, match and next match by notifications. A search leads to "open_match",
 * whose handler sends "run_level_scene"; "go_to_main_menu" leads to nextMatch, which takes the
 * level down and searches again. The flags allow one search and one queued restart at a time, and
 * quitting stops further restarts. The plan is shared by all instances and read at each use, so a
 * later setPlan also affects a starter that is already registered.
 */
#include "game/core/launch/MatchStarterMediator.h"

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/match/LevelDataProxy.h"
#include "game/match/LevelMediator.h"
#include "game/match/PopupWinMenuMediator.h"

namespace {

constexpr int kBackKey = 6;

MatchStarterMediator::Plan& plan() {
    // Built on first use; until setPlan runs it means level 0, online, with no quit function.
    static MatchStarterMediator::Plan instance;
    return instance;
}

engine::Dictionary* levelBody(int level) {
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(level), "level");
    return body;
}

}  // namespace

void MatchStarterMediator::setPlan(Plan value) {
    plan() = std::move(value);
}

const MatchStarterMediator::Plan& MatchStarterMediator::getPlan() {
    return plan();
}

MatchStarterMediator::MatchStarterMediator() : Mediator(NAME()) {}

void MatchStarterMediator::onRegister() {
    // Training needs no connection and starts at once; an online plan waits for "user_connect".
    if (plan().training) search();
}

std::vector<const char*> MatchStarterMediator::listNotificationInterests() {
    return {"user_connect", "open_match", "go_to_main_menu", "key_press"};
}

void MatchStarterMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    Facade* f = Facade::getInstance();
    if (name == "user_connect") {
        // The channel is open and the profile in sync (the server answered the get-all request). Every
        // connection after the first (a reconnection) finds the match already asked for or running.
        if (_loggedIn) return;
        _loggedIn = true;
        // A level that is already registered at the first connection also prevents a search.
        if (!plan().training && !f->retrieveMediator(LevelMediator::NAME())) search();
    } else if (name == "open_match") {
        // Only an answer to an outstanding search counts, so a repeated "open_match" cannot start
        // a second match.
        if (!_searching) return;
        _searching = false;
        auto* body = dynamic_cast<engine::Dictionary*>(n->getBody());
        // The level in the body wins over the plan's: with 3 in the body and 5 in the plan, level
        // 3 starts; without a dictionary body, level 5 does.
        engine::Dictionary* start = levelBody(body ? body->intForKey("level", plan().level) : plan().level);
        start->setObject(engine::Bool::create(false), "isMagnetEnabled");
        start->setObject(engine::Bool::create(false), "isFunnelEnabled");
        start->setObject(engine::Bool::create(false), "isCatapultEnabled");
        ++_matches;
        f->sendNotification("run_level_scene", start);
    } else if (name == "key_press") {
        auto* key = dynamic_cast<engine::Integer*>(n->getBody());
        // The back key quits only while the result popup is registered; otherwise it is ignored
        // here.
        if (key && key->getValue() == kBackKey && f->retrieveMediator(PopupWinMenuMediator::NAME())) {
            _quitting = true;
            if (plan().quit) plan().quit();
        }
    } else if (name == "go_to_main_menu") {
        nextMatch();
    }
}

void MatchStarterMediator::search() {
    if (_searching) return;
    // Must be set before the training branch sends "open_match", because the handler drops that
    // message while the flag is false.
    _searching = true;
    Facade* f = Facade::getInstance();
    if (plan().training) {
        if (auto* levels = dynamic_cast<LevelDataProxy*>(f->retrieveProxy(LevelDataProxy::NAME())))
            levels->setLocalEnemyStampData(plan().level);
        f->sendNotification("open_match", levelBody(plan().level));
    } else {
        f->sendNotification("1101", levelBody(plan().level));
    }
}

void MatchStarterMediator::nextMatch() {
    // Several requests before the queued function runs collapse into one restart.
    if (_quitting || _pending) return;
    _pending = true;
    // The match may be the sender (its exit button, its key handler): take it down outside that call.
    retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([this] {
        _pending = false;
        // The mediator may have been removed or replaced while the function waited, so it goes on
        // only if the facade still holds this very object under the name.
        if (!_quitting && Facade::getInstance()->retrieveMediator(NAME()) == this) {
            Facade* f = Facade::getInstance();
            f->sendNotification("close_all_popup_menu");
            f->removeMediator(LevelMediator::NAME());
            search();
        }
        // Balances the retain made when the function was queued. It comes last because it may
        // destroy this object.
        release();
    });
}
