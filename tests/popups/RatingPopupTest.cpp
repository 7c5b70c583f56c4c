// The leaderboard: the request made when the entrance ends, the rows by place on the overall and level
// boards, the player's own row, and the states without rows: loading, offline, empty, unreadable answers;
// watching a row's run, and the menu's replay button.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/match/LevelDataProxy.h"
#include "game/match/MatchReplay.h"
#include "game/match/MatchSession.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/ReplayMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/RatingRowWidget.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "protocol/UserTopRatingData.h"

namespace {

// Builds one board row as the popup receives it. A level of -1 belongs to the overall board, time
// is in milliseconds, and objectId is compared with the profile's to find the player's own row.
UserTopRatingData* row(int place, int level, int rating, int time, const std::string& name,
                       const std::string& objectId = "") {
    UserTopRatingData* r = UserTopRatingData::create();
    r->setPlace(place);
    r->setLevel(level);
    r->setRating(rating);
    r->setTime(time);
    UserData* user = UserData::create();
    user->setName(name);
    user->setObjectId(objectId);
    r->setUserData(user);
    return r;
}

class RatingPopup : public PopupFixture {
protected:
    // Opens the leaderboard and then picks its board: -1 for the overall one, otherwise the level.
    // The popup has to exist before the filter is sent, and no frames run here, so on return it is
    // still sliding in.
    void open(int filter) {
        Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(3));
        Facade::getInstance()->sendNotification("update_rating_data", engine::Integer::create(filter));
        popup = dynamic_cast<PopupRatingMenuMediator*>(mediator(PopupRatingMenuMediator::NAME()));
        ASSERT_NE(popup, nullptr);
    }
    engine::Node* part(const char* name) const { return find(popup->getContent(), name); }
    // Collects the row widgets in list order and skips items of other types. The list is read anew
    // on each call, so a test calls it again after sending another board.
    std::vector<RatingRowWidget*> rows() const {
        std::vector<RatingRowWidget*> out;
        for (engine::ui::Widget* item : popup->getList()->getItems())
            if (auto* r = dynamic_cast<RatingRowWidget*>(item)) out.push_back(r);
        return out;
    }
    static std::string text(engine::Node* r, const char* name) {
        auto* label = dynamic_cast<engine::ui::Text*>(find(r, name));
        return label ? label->getString() : "<none>";
    }
    // A node that does not exist counts as hidden, so callers need no null check.
    static bool shown(engine::Node* r, const char* name) {
        engine::Node* node = find(r, name);
        return node && node->isVisible();
    }
    // Returns the message only while its label is visible. An empty result therefore means that no
    // message is shown, whatever text the hidden label still holds.
    std::string state() const {
        auto* label = dynamic_cast<engine::ui::Text*>(part("stateLabel"));
        return label && label->isVisible() ? label->getString() : "";
    }

    // Borrowed, and set by open(). It goes stale when the popup closes or its menu is replaced, so
    // open() has to run again before the next use.
    PopupRatingMenuMediator* popup = nullptr;
};

TEST_F(RatingPopup, AsksWhenTheEntranceEndsAndShowsTheRowsByPlace) {
    launch();
    open(-1);
    // No frame has run since open(), so the entrance has not moved yet and the request must still
    // be outstanding.
    EXPECT_EQ(recorder->count("1103"), 0) << "nothing is asked while the popup slides in";
    EXPECT_FALSE(popup->getList()->isVisible());
    EXPECT_TRUE(part("loading")->isVisible());
    // One second of game time, well past the end of the entrance, which is what triggers the
    // request.
    frames(60);
    ASSERT_EQ(recorder->count("1103"), 1);
    EXPECT_EQ(dynamic_cast<engine::Integer*>(recorder->last("1103"))->getValue(), -1);
    EXPECT_TRUE(popup->getList()->isVisible());
    // Offline, and no answer: the spinner keeps running and the popup says why.
    EXPECT_TRUE(part("loading")->isVisible());
    EXPECT_EQ(state(), TextUtil::getInstance()->makeText("ZRK,popup,rating_offline"));

    // The profile needs its id before the board arrives, since the popup finds the own row by
    // comparing ids. Here that is the row at place 17.
    profile()->getUserData()->setObjectId("me");
    engine::Array* board = engine::Array::create();
    board->addObject(row(1, -1, 5000, 0, "Vega"));
    board->addObject(row(2, -1, 4100, 0, "Deneb"));
    board->addObject(row(3, -1, 3000, 0, "Altair"));
    // Place 17 follows place 3 directly: the gap is not filled, so the list holds four rows and
    // the last one still reads "17.".
    board->addObject(row(17, -1, 800, 0, "Me", "me"));
    Facade::getInstance()->sendNotification("set_rating_data", board);
    EXPECT_FALSE(part("loading")->isVisible());
    EXPECT_EQ(state(), "");
    const std::vector<RatingRowWidget*> shownRows = rows();
    ASSERT_EQ(shownRows.size(), 4u);
    struct Expect {
        const char* place;
        const char* name;
        const char* rating;
        const char* back;
        const char* badge;
    };
    // The first three places have a background and a badge of their own, and place 17 falls back
    // to the plain pair.
    const Expect expected[] = {{"1.", "Vega", "5000", "back_1", "lvl_1"},
                               {"2.", "Deneb", "4100", "back_2", "lvl_2"},
                               {"3.", "Altair", "3000", "back_3", "lvl_3"},
                               {"17.", "Me", "800", "back", "lvl"}};
    const char* parts[] = {"back", "back_1", "back_2", "back_3", "lvl", "lvl_1", "lvl_2", "lvl_3"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(text(shownRows[i], "placePlayer"), expected[i].place);
        EXPECT_EQ(text(shownRows[i], "namePlayer"), expected[i].name);
        EXPECT_EQ(text(shownRows[i], "ratingPlayer"), expected[i].rating);
        EXPECT_TRUE(shown(shownRows[i], "ratingPlayer"));
        EXPECT_FALSE(shown(shownRows[i], "timePlayer"));
        // Checks the hidden variants as well as the shown ones. For Vega, back_1 and lvl_1 must be
        // visible and the other six hidden. The std::string makes the comparison go by characters,
        // not by pointers.
        for (const char* p : parts)
            EXPECT_EQ(shown(shownRows[i], p), p == std::string(expected[i].back) || p == std::string(expected[i].badge))
                << p;
    }
    // The player's own place, below the list.
    EXPECT_TRUE(part("ownPanel")->isVisible());
    EXPECT_EQ(text(part("ownPanel"), "ownLabel"), TextUtil::getInstance()->makeText("ZRK,popup,your_place", 17));
}

TEST_F(RatingPopup, ALevelBoardShowsTimesAndAnotherBoardIsAskedFor) {
    launch();
    open(2);
    frames(60);
    ASSERT_EQ(recorder->count("1103"), 1);
    EXPECT_EQ(dynamic_cast<engine::Integer*>(recorder->last("1103"))->getValue(), 2);
    engine::Array* board = engine::Array::create();
    // Place 3 is chosen because it has both a special background and a special badge: on a level
    // board the first stays and the second goes.
    board->addObject(row(3, 2, 1500, 75123, "Rigel"));
    Facade::getInstance()->sendNotification("set_rating_data", board);
    ASSERT_EQ(rows().size(), 1u);
    RatingRowWidget* r = rows()[0];
    EXPECT_TRUE(shown(r, "back_3"));
    EXPECT_FALSE(shown(r, "lvl_3")) << "place badges belong to the overall board";
    EXPECT_TRUE(shown(r, "timePlayer"));
    EXPECT_FALSE(shown(r, "ratingPlayer"));
    // 75123 ms are 75 s and 123 ms, and 75 s are 1 min 15 s.
    EXPECT_EQ(text(r, "timePlayer"), "1:15.123");
    EXPECT_FALSE(part("ownPanel")->isVisible());

    // The menu's top button asks for the overall board while this one is shown.
    Facade::getInstance()->sendNotification("update_rating_data", engine::Integer::create(-1));
    // The popup has already come in, so this request goes out at once, without a frame in between.
    // The old rows go with it, so they cannot be taken for the new board while it loads.
    ASSERT_EQ(recorder->count("1103"), 2);
    EXPECT_EQ(dynamic_cast<engine::Integer*>(recorder->last("1103"))->getValue(), -1);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(part("loading")->isVisible());
}

TEST_F(RatingPopup, EmptyAndUnreadableAnswersShowAnEmptyBoard) {
    launch();
    open(-1);
    frames(60);
    const std::string empty = TextUtil::getInstance()->makeText("ZRK,popup,rating_empty");
    // state() returns an empty string when no message is shown. If the text were missing from the
    // table, the comparisons below would pass without any message on the screen.
    ASSERT_FALSE(empty.empty());
    // Server answers as they arrive on the channel: missing, mistyped and nonsense rows.
    const char* answers[] = {
        R"({"command_id":1103})",
        R"({"command_id":1103,"topRatingData":[]})",
        R"({"command_id":1103,"topRatingData":"rows"})",
        R"({"command_id":1103,"topRatingData":[1,"two",null,[3]]})",
        R"({"command_id":1103,"topRatingData":[{"place":"first","userData":"Vega"}]})",
        R"({"command_id":1103,"topRatingData":[{"place":1}]})",
        R"({"command_id":1103,"topRatingData":[{"userData":{"name":"Vega"}}]})",
        R"({"command_id":1103,"topRatingData":[{"place":-4,"userData":{"name":7}}]})",
    };
    // The answers go in as raw text, so they pass through the parsing as well as the popup. A row
    // needs a usable place and user data: one with only a place, one with only a user and one at
    // place -4 are all dropped, which leaves the board empty.
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        Facade::getInstance()->sendNotification("cmd_response", engine::String::create(answer));
        EXPECT_TRUE(rows().empty());
        EXPECT_FALSE(part("loading")->isVisible());
        EXPECT_EQ(state(), empty);
    }
    // A body that is not a list at all.
    Facade::getInstance()->sendNotification("set_rating_data", engine::String::create("rows"));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(state(), empty);
    // A good answer after the bad ones shows its rows.
    Facade::getInstance()->sendNotification(
        "cmd_response",
        engine::String::create(R"({"command_id":1103,"topRatingData":[{"level":-1,"place":1,"rating":900,)"
                               R"("userData":{"name":"Vega"}}]})"));
    // The same popup has taken all the bad answers by now, so this also shows that none of them
    // left it stuck on the empty message.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(text(rows()[0], "namePlayer"), "Vega");
    EXPECT_EQ(state(), "");
}

TEST_F(RatingPopup, ABoardKeepsOnlyTheTopRowsAndThePlayersOwn) {
    launch();
    open(-1);
    frames(60);
    profile()->getUserData()->setObjectId("me");
    // Taken from the protocol's constant, so the test follows a change of the board size. The
    // expected positions count from it: index top - 1 is the last top row, and index top is the
    // player's own.
    const size_t top = static_cast<size_t>(UserTopRatingData::kBoardRows);
    // A server that sends far more rows than a board holds, the player's own after the top ones.
    std::string answer = R"({"command_id":1103,"topRatingData":[)";
    // Appends one row with a comma after it. The rating falls as the place rises, 99999 at place 1
    // and 98300 at place 1700, so sorting by either gives the same order.
    auto addRow = [&answer](int place, const std::string& id) {
        answer += R"({"level":-1,"place":)" + std::to_string(place) + R"(,"rating":)" +
                  std::to_string(100000 - place) + R"(,"userData":{"name":"P)" + std::to_string(place) +
                  R"(","objectId":")" + id + R"("}},)";
    };
    for (int place = 1; place <= static_cast<int>(top); ++place) addRow(place, "p" + std::to_string(place));
    // Place 1700 occurs twice in the answer, here under the player's id and once in the loops
    // under "p1700". Only the player's row may be kept beyond the top ones.
    addRow(1700, "me");
    for (int place = static_cast<int>(top) + 1; place <= 2000; ++place) addRow(place, "p" + std::to_string(place));
    // Each row ends with a comma, so the last character is a surplus one, and turning it into the
    // bracket closes the list. This relies on at least one row having been added.
    answer.back() = ']';
    answer += "}";
    Facade::getInstance()->sendNotification("cmd_response", engine::String::create(answer));
    ASSERT_EQ(rows().size(), top + 1);
    EXPECT_EQ(text(rows()[top - 1], "placePlayer"), std::to_string(top) + ".");
    EXPECT_EQ(text(rows()[top], "namePlayer"), "P1700");
    EXPECT_EQ(text(part("ownPanel"), "ownLabel"), TextUtil::getInstance()->makeText("ZRK,popup,your_place", 1700));

    // Rows handed over directly: places past the top rows and a second own row are left out.
    engine::Array* board = engine::Array::create();
    for (int place = 1; place <= 200; ++place) board->addObject(row(place, -1, 5000 - place, 0, "R"));
    // Both of the last two rows carry the player's id. The first one met is kept, so the extra row
    // must read "Me" and not "Me again".
    board->addObject(row(300, -1, 10, 0, "Me", "me"));
    board->addObject(row(301, -1, 9, 0, "Me again", "me"));
    Facade::getInstance()->sendNotification("set_rating_data", board);
    ASSERT_EQ(rows().size(), top + 1);
    EXPECT_EQ(text(rows()[top], "namePlayer"), "Me");
}

// A row of a level board is a way to watch its player's run there: a tap asks the server for it ("1104" with
// the level and the player), a drag of the list does not, and the overall board's rows watch nothing. The
// answer that there is none says so on the row.
TEST_F(RatingPopup, ATapOnALevelRowAsksForThatPlayersRun) {
    launch();
    // Registered before the first tap, because a recorder keeps only what arrives after it is
    // known to the facade.
    auto* asked = new Recorder({"1104"});
    Facade::getInstance()->registerMediator(asked);
    open(4);
    frames(60);
    engine::Array* board = engine::Array::create();
    board->addObject(row(1, 4, 1500, 61000, "Vega", "obj-vega"));
    board->addObject(row(2, 4, 1400, 75123, "Rigel", "obj-rigel"));
    Facade::getInstance()->sendNotification("set_rating_data", board);
    ASSERT_EQ(rows().size(), 2u);
    // The tap is aimed at the centre of a row, so the list gets a few frames to put its new rows
    // in place first.
    frames(5);
    // The second row is tapped, so that a request which always named the first player would be
    // noticed.
    tapNode(rows()[1]);
    ASSERT_EQ(asked->count("1104"), 1);
    auto* body = dynamic_cast<engine::Dictionary*>(asked->last("1104"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->intForKey("level"), 4);
    EXPECT_EQ(body->get<engine::String>("objectId")->getString(), "obj-rigel");
    // A drag over the rows scrolls; it watches nothing.
    const engine::Size size = rows()[0]->getContentSize();
    const engine::Vec2 from = rows()[0]->convertToWorldSpace({size.width / 2, size.height / 2});
    engine::Director* director = engine::Director::getInstance();
    // All three events carry finger 0, which makes them one gesture. It is released 30 units from
    // where it began, still at the moved position, so it has to count as a drag and not as a tap.
    director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {director->convertToUI(from)});
    director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Moved, {0},
                                                    {director->convertToUI(from + engine::Vec2{0.0f, 30.0f})});
    director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Ended, {0},
                                                    {director->convertToUI(from + engine::Vec2{0.0f, 30.0f})});
    // Still the one request from the tap above. The count is not cleared in between, so a second
    // one would show here as 2.
    EXPECT_EQ(asked->count("1104"), 1);
    // No run held there: the row says so.
    Facade::getInstance()->sendNotification("no_held_run");
    bool said = false;
    // Looks for the bubble among the direct children of the main scene and compares its text with
    // the one from the text table, so the check does not depend on the language.
    for (engine::Node* child : BubbleWidget::getMainScene()->getChildren()) {
        if (auto* bubble = dynamic_cast<BubbleWidget*>(child))
            said = said || bubble->getLabel()->getString() == TextUtil::getInstance()->makeText("ZRK,err,no_run");
    }
    EXPECT_TRUE(said);

    // The overall board's rows watch nothing.
    Facade::getInstance()->sendNotification("update_rating_data", engine::Integer::create(-1));
    engine::Array* overall = engine::Array::create();
    overall->addObject(row(1, -1, 1500, 0, "Vega", "obj-vega"));
    Facade::getInstance()->sendNotification("set_rating_data", overall);
    ASSERT_EQ(rows().size(), 1u);
    frames(5);
    tapNode(rows()[0]);
    EXPECT_EQ(asked->count("1104"), 1);

    // The server's run arrives: it is watched in place of the menu, and the board goes with the menu.
    std::ifstream in(std::string(PENDULA_PACKAGE_DIR) + "/opponents/beginner_4.json");
    std::stringstream run;
    run << in.rdbuf();
    // A file that cannot be opened leaves the stream empty. Stopping here names the cause, where
    // otherwise the replay below would just fail to appear.
    ASSERT_FALSE(run.str().empty());
    CmdData* answer = CmdData::create();
    answer->setCommand_id(2104);
    UserWorldData* world = UserWorldData::create();
    world->setLevel(4);
    world->setWorldDataJson(run.str());
    answer->setWorldData(world);
    // The answer is turned into text and sent in as "cmd_response", so the run takes the same path
    // as the board answers in the other tests, parsing included.
    Facade::getInstance()->sendNotification("cmd_response", engine::String::create(answer->toJsonText()));
    frames(2);
    EXPECT_NE(mediator(ReplayMediator::NAME()), nullptr);
    EXPECT_EQ(mediator(PopupRatingMenuMediator::NAME()), nullptr);
    EXPECT_EQ(mediator(MainMenuMediator::NAME()), nullptr);
    // Back to the menu, and its board opens again.
    backKey();
    // Leaving takes a varying number of frames, so the test waits for the menu itself, for up to
    // 600 frames or ten seconds of game time.
    ASSERT_TRUE(framesUntil(600, [this] { return mediator(MainMenuMediator::NAME()) != nullptr; }));
    frames(60);
    // The first popup went with the old menu and the popup pointer is stale since then. open()
    // makes a new popup in the new menu and points to it.
    open(4);
    frames(60);
    EXPECT_NE(mediator(PopupRatingMenuMediator::NAME()), nullptr);
}

// The menu's replay button watches the level's last match: a bubble says when there is none; with one, the
// replay takes the menu's place, and the back key brings the menu back.
TEST_F(RatingPopup, TheReplayButtonWatchesTheLastMatchAndTheBackKeyLeaves) {
    launch();
    auto* menu = dynamic_cast<MainMenuMediator*>(mediator(MainMenuMediator::NAME()));
    ASSERT_NE(menu, nullptr);
    // The button works on the menu's current level. The level is kept here because both the run
    // file and the saved match have to belong to it.
    const int level = MainMenuMediator::_currentLevel;
    ASSERT_GE(level, 0);
    tapNode(menu->getReplayButton().getNode());
    frames(2);
    EXPECT_EQ(mediator(ReplayMediator::NAME()), nullptr);
    bool said = false;
    for (engine::Node* child : BubbleWidget::getMainScene()->getChildren()) {
        if (auto* bubble = dynamic_cast<BubbleWidget*>(child))
            said = said || bubble->getLabel()->getString() == TextUtil::getInstance()->makeText("ZRK,err,no_replay");
    }
    EXPECT_TRUE(said);
    frames(120);

    std::ifstream in(std::string(PENDULA_PACKAGE_DIR) + "/opponents/beginner_" + std::to_string(level) + ".json");
    std::stringstream run;
    run << in.rdbuf();
    ASSERT_FALSE(run.str().empty());
    MatchReplay match;
    match.level = level;
    // One packaged run serves both sides. The test needs two runs that can be played, not two
    // different ones.
    match.ownRun = run.str();
    match.opponentRun = run.str();
    match.playerName = "Ada";
    match.timeMs = 60000;
    auto* levels = dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    // Saved through the proxy registered in the running game, which is where the button's second
    // tap has to find the match.
    ASSERT_TRUE(levels->saveLastMatch(match));
    // The menu pointer is still good because the first tap left the menu standing. This tap
    // replaces the menu, so the pointer must not be used after it.
    tapNode(menu->getReplayButton().getNode());
    frames(30);
    auto* replay = dynamic_cast<ReplayMediator*>(mediator(ReplayMediator::NAME()));
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(mediator(MainMenuMediator::NAME()), nullptr);
    ASSERT_NE(replay->getContent()->getParent(), nullptr);
    // The name comes from the match saved above, which shows that this match is being played and
    // not just that some replay opened.
    EXPECT_EQ(replay->getReplay().playerName, "Ada");
    frames(60);
    // The 60 frames make one second at 1/60 s each. Half of that is enough to prove that the match
    // clock runs, with room for a start that takes some frames.
    EXPECT_GT(replay->getSession().getMatchTime(), 0.5f);
    backKey();
    ASSERT_TRUE(framesUntil(600, [this] { return mediator(MainMenuMediator::NAME()) != nullptr; }));
    EXPECT_EQ(mediator(ReplayMediator::NAME()), nullptr);
}

}  // namespace
