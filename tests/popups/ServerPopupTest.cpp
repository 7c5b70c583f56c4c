// The popups against a real pendula-server on loopback: the boards it returns, a rename that it accepts
// or refuses, and a skin bought for gold that is still owned and worn after a restart and a new login.
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/base/Values.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/core/Facade.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "game/screens/popups/RatingRowWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"
#include "server/rules/Earnings.h"
#include "server/rules/NameRules.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

// Runs the game client against a server process and checks the outcome in the widgets, in the
// client's own profile and in the server's database, which the fixture opens for itself. SetUp
// starts the server and then seeds three rival accounts, so the boards and the name refusal have
// known data. A test calls launchOnline first, which returns once the client and the stored
// account agree, and then drives the popups by notifications. Results that depend on the server
// are awaited with framesUntil, and a restart is shutDown followed by launchOnline against the
// same running server.
struct Player {
    const char* objectId;
    const char* name;
    int rating;
    int timeMs;
};
// Ratings fall while times rise down the list, so the rating board and the level board both rank
// these three in this order.
const Player kPlayers[] = {{"p-vega", "Vega", 2600, 41000}, {"p-deneb", "Deneb", 1800, 52250},
                           {"p-altair", "Altair", 900, 60500}};

// The store is built on the connection in `db`, so `db` has to be opened first and has to outlive
// it.
class ServerPopups : public PopupFixture {
protected:
    void SetUp() override {
        PopupFixture::SetUp();
        // The base SetUp has already run here, because both the server and the database path below
        // depend on the inherited `dir`.
        ASSERT_TRUE(server.start(dir)) << "pendula-server did not start";
        std::string error;
        // A second connection to the database the server works on: rows written here reach its
        // boards, and what the server writes can be read back without going through the client.
        db = ConnectionFactory::open(dir + "server.db", error);
        ASSERT_TRUE(db) << error;
        store = std::make_unique<Store>(*db);
        // The tables must be in place before the accounts, names and runs below are written.
        ASSERT_TRUE(store->migrate(error)) << error;
        // Three other players with their names, ratings and a finished race on level 0.
        for (const Player& p : kPlayers) {
            // Name and rating are held twice, in the account's own fields and in the profile text.
            // Both are filled from the same Player, since the board test takes the name from the
            // profile and the rating from the board entry.
            UserData* profile = UserData::create();
            profile->setObjectId(p.objectId);
            profile->setName(p.name);
            profile->setRating(p.rating);
            AccountRecord account;
            account.objectId = p.objectId;
            account.uidHash = std::string("uid-") + p.objectId;
            account.name = p.name;
            account.rating = p.rating;
            account.revision = 1;
            account.updated = "1.1";
            // The profile becomes text only after its id, name and rating are set; a later setter
            // would not reach the stored copy.
            account.profile = profile->toJsonText();
            ASSERT_TRUE(store->createAccount(account));
            bool taken = false;
            // Creating the account is a separate step from claiming its name. The claim, made
            // under the keys derived from the name, is what the later rename to "Vega" runs into.
            ASSERT_TRUE(store->claimName(p.objectId, NameRules::keys(p.name), taken));
            RunRecord run;
            // The ids derive from the player's, for example "run-p-vega", which keeps the three
            // runs distinct.
            run.runId = std::string("run-") + p.objectId;
            run.objectId = p.objectId;
            run.level = 0;
            run.rating = p.rating;
            run.score = 3;
            run.timeMs = p.timeMs;
            run.world = "{}";
            // The run is stored with its verdict already given, so nothing has to judge it before
            // the level board can list it.
            run.verdict = kRunStands;
            ASSERT_TRUE(store->storeRun(run));
        }
    }
    void TearDown() override {
        // The store goes before the connection it uses, and both go before the base fixture is
        // torn down.
        store.reset();
        db.reset();
        PopupFixture::TearDown();
    }

    // Launches against the server and waits for the login and the server's profile.
    void launchOnline() {
        launch(server.address);
        // Three signs are needed together: the service reports a login, the profile has received
        // an object id, and the client has announced updated user data. The login flag alone would
        // not show that the profile has arrived.
        ASSERT_TRUE(framesUntil(
            3000,
            [this] {
                return AppServiceWrapper::getInstance()->isLoggedIn() &&
                       !profile()->getUserData()->getObjectId().empty() && recorder->count("updated_user_data") > 0;
            },
            true))
            << "no login";
        // The login's profile traffic has settled once the client holds the server's latest revision.
        ASSERT_TRUE(framesUntil(
            3000,
            [this] {
                // Settled means that the client has no change left to send and that its `updated`
                // mark equals the one in the database. A missing account or a failed lookup counts
                // as not yet and is tried again.
                const UserData* mine = profile()->getUserData();
                std::optional<AccountRecord> account;
                return !mine->getNeedUpdate() && store->findAccount(mine->getObjectId(), account) && account &&
                       account->updated == mine->getUpdated();
            },
            true))
            << "the profile never settled";
    }
    // Opens the leaderboard for `filter` and waits for the server's rows.
    PopupRatingMenuMediator* board(int filter) {
        // Clearing first means that a later look at the recorder, such as the check of "1103",
        // sees the request made for this board and not an earlier one.
        recorder->clear();
        Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(3));
        // The popup is opened before its filter is sent. The filter is -1 for the overall rating
        // board, or a level number such as 0 for that level's times.
        Facade::getInstance()->sendNotification("update_rating_data", engine::Integer::create(filter));
        auto* popup = dynamic_cast<PopupRatingMenuMediator*>(mediator(PopupRatingMenuMediator::NAME()));
        // The null check comes first so that hasData is not called on a missing popup. EXPECT is
        // used because ASSERT cannot return from a function with a result, so callers check the
        // pointer themselves.
        EXPECT_TRUE(popup && framesUntil(3000, [popup] { return popup->hasData(); }, true)) << "no board";
        return popup;
    }
    void closePopups() {
        Facade::getInstance()->sendNotification("close_all_popup_menu");
        frames(60);
    }
    // Turns each list item into four cells: place, name, rating and time. A hidden or missing
    // label gives an empty cell, so the columns keep their positions; an overall row reads "1.",
    // "Vega", "2600", "".
    std::vector<std::vector<std::string>> shownRows(PopupRatingMenuMediator* popup) const {
        std::vector<std::vector<std::string>> rows;
        for (engine::ui::Widget* item : popup->getList()->getItems()) {
            std::vector<std::string> row;
            for (const char* part : {"placePlayer", "namePlayer", "ratingPlayer", "timePlayer"}) {
                auto* label = dynamic_cast<engine::ui::Text*>(find(item, part));
                row.push_back(label && label->isVisible() ? label->getString() : "");
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Types `name` into the settings popup and ends the edit.
    void rename(const std::string& name) {
        Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(4));
        frames(60);
        auto* settings = dynamic_cast<PopupSettingsMenuMediator*>(mediator(PopupSettingsMenuMediator::NAME()));
        // A failed ASSERT here leaves only this helper, and the test that called it carries on.
        ASSERT_NE(settings, nullptr);
        settings->startEdit();
        // The field starts with the current name, so it is emptied one deletion at a time before
        // the new name goes in; otherwise the two would be joined.
        engine::ui::TextField* field = settings->getNameField();
        while (!field->getString().empty()) field->deleteBackward();
        field->insertText(name);
        // The key value 10 stands for Return, which ends the edit and hands the name on.
        Facade::getInstance()->sendNotification("key_press", engine::Integer::create(10));
    }
    std::string settingsLabel() const {
        auto* settings = dynamic_cast<PopupSettingsMenuMediator*>(mediator(PopupSettingsMenuMediator::NAME()));
        // With the popup closed this gives a marker text, so a comparison fails with a readable
        // message instead of using a null pointer.
        return settings ? settings->getNameLabel()->getString() : "<closed>";
    }

    std::string storedProfile(const std::string& objectId) const {
        std::optional<AccountRecord> account;
        return store->findAccount(objectId, account) && account ? account->profile : "<none>";
    }
    // Reads the whole log afresh at each call; a log that cannot be opened gives an empty text.
    std::string serverLog() const {
        std::ifstream in(dir + "server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ServerProcess server;
    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
};

TEST_F(ServerPopups, TheBoardsShowThePlayersAndPlacesTheServerReturns) {
    launchOnline();
    const std::string me = profile()->getUserData()->getName();

    PopupRatingMenuMediator* overall = board(-1);
    ASSERT_NE(overall, nullptr);
    // The server's own answer for this account, read from its database.
    Board expected;
    ASSERT_TRUE(store->ratingBoard(profile()->getUserData()->getObjectId(), 100, expected));
    std::vector<std::vector<std::string>> want;
    for (const BoardEntry& e : expected.rows) {
        UserData* p = UserData::create();
        p->fromJsonString(e.profile);
        // Built in the same four-cell shape as shownRows, with a full stop after the place and an
        // empty time, so whole rows can be compared.
        want.push_back({std::to_string(e.place) + ".", p->getName(), std::to_string(e.rating), ""});
    }
    const auto got = shownRows(overall);
    // Three seeded players and the logged-in one make four. This is an ASSERT because the next
    // checks index into the first three rows.
    ASSERT_GE(got.size(), 4u);
    // Compares just the first three cells; the empty time cell is covered by the row comparison
    // further down.
    EXPECT_EQ(std::vector<std::string>(got[0].begin(), got[0].begin() + 3),
              (std::vector<std::string>{"1.", "Vega", "2600"}));
    EXPECT_EQ(got[1][1], "Deneb");
    EXPECT_EQ(got[2][1], "Altair");
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
    // The player is on it too, and their place is shown.
    bool found = false;
    for (const auto& row : got) found = found || row[1] == me;
    EXPECT_TRUE(found);
    engine::Node* own = find(overall->getContent(), "ownPanel");
    EXPECT_TRUE(own->isVisible());
    closePopups();

    PopupRatingMenuMediator* level = board(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Integer*>(recorder->last("1103"))->getValue(), 0);
    // The whole list is compared, so an extra row for the logged-in player would fail as well. The
    // fastest time comes first, and the rating cell is empty on a level board.
    EXPECT_EQ(shownRows(level), (std::vector<std::vector<std::string>>{
                                    {"1.", "Vega", "", Utils::intToTimeMs(41000)},
                                    {"2.", "Deneb", "", Utils::intToTimeMs(52250)},
                                    {"3.", "Altair", "", Utils::intToTimeMs(60500)}}));
    EXPECT_FALSE(find(level->getContent(), "ownPanel")->isVisible()) << "the player has no race on level 0";
}

TEST_F(ServerPopups, AFreeNameSticksAcrossARestartATakenOneIsRefused) {
    launchOnline();
    rename("Orion Rider");
    // The profile takes the new name only when the server confirms it, so this waits for the
    // answer and not merely for the label.
    ASSERT_TRUE(framesUntil(3000, [this] { return profile()->getUserData()->getName() == "Orion Rider"; }, true))
        << "the server did not confirm the rename";
    EXPECT_EQ(settingsLabel(), "Orion Rider");
    closePopups();

    rename("Vega");
    // The refusal arrives as "3281"; the frames after it let the bubble fade in before it is
    // looked for.
    ASSERT_TRUE(framesUntil(3000, [this] { return recorder->count("3281") > 0; }, true)) << "no refusal";
    frames(20);
    EXPECT_TRUE(bubbleShows(TextUtil::getInstance()->makeText("ZRK,err,name_exst")));
    // After a refusal the label must fall back to the last accepted name, not keep "Vega" and not
    // return to the name from before the first rename.
    EXPECT_EQ(settingsLabel(), "Orion Rider");
    EXPECT_EQ(profile()->getUserData()->getName(), "Orion Rider");
    closePopups();

    // Only the client is restarted. The server keeps running, so the name has to come through a
    // fresh login.
    shutDown();
    launchOnline();
    EXPECT_EQ(profile()->getUserData()->getName(), "Orion Rider");
    auto* menu = mediator(MainMenuMediator::NAME());
    auto* nameLabel = dynamic_cast<engine::ui::Text*>(find(menu->getContent(), "nameLabel"));
    ASSERT_NE(nameLabel, nullptr);
    EXPECT_EQ(nameLabel->getString(), "Orion Rider");
    Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(4));
    frames(60);
    EXPECT_EQ(settingsLabel(), "Orion Rider");
}

TEST_F(ServerPopups, ASkinBoughtForGoldIsOwnedAndWornAfterARestartAndLogin) {
    launchOnline();
    const std::string objectId = profile()->getUserData()->getObjectId();
    // A match the server accepted earned 3000 gold, and the client counted it as the result screen does.
    Earnings earned;
    earned.money = 3000;
    // The gold is entered on both sides: in the server's stored earnings and in the client's own
    // profile. The purchase is then paid from an amount that both know.
    ASSERT_TRUE(store->saveEarnings(objectId, earned));
    profile()->addMoney(3000);
    // Read after the credit, so any starting money is included. With 50 to begin with, gold is
    // 3050 and 50 must remain after the purchase.
    const int gold = profile()->getUserData()->getMoney();
    ASSERT_GE(gold, 3000);
    ASSERT_FALSE(profile()->isSkinUnlock(210));

    Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(1));
    frames(60);
    auto* inventory = dynamic_cast<PopupInventoryMenuMediator*>(mediator(PopupInventoryMenuMediator::NAME()));
    ASSERT_NE(inventory, nullptr);
    // The slot is passed directly, with skin 210, for sale at 3000, instead of being found in the
    // list and tapped. The client takes the price off at once, without waiting for the server.
    inventory->onSlotTapped({210, InventoryRules::State::ForSale, 3000}, nullptr);
    EXPECT_EQ(profile()->getUserData()->getMoney(), gold - 3000);
    // The server answers the profile with its own copy: wait until it holds the skin.
    ASSERT_TRUE(framesUntil(
        3000,
        [&] {
            std::optional<AccountRecord> account;
            if (!store->findAccount(objectId, account) || !account) return false;
            UserData* stored = UserData::create();
            stored->fromJsonString(account->profile);
            // Owning and wearing are separate fields, and both must be stored before the restart,
            // or the new login could bring back a profile that lacks one of them.
            return stored->getSkinUnlock(210) && stored->getSkin() == 210;
        },
        true))
        << "the server never stored the bought skin; its log:\n" << serverLog() << "\nstored: " << storedProfile(objectId)
        << "\nlogged in: " << AppServiceWrapper::getInstance()->isLoggedIn() << " 1280 sent: " << recorder->count("1280");
    frames(30);

    shutDown();
    launchOnline();
    EXPECT_TRUE(profile()->isSkinUnlock(210));
    EXPECT_EQ(profile()->getCurrentSkin(), 210);
    EXPECT_EQ(profile()->getUserData()->getMoney(), gold - 3000);
    // The main menu's home button wears it.
    engine::Node* home = find(mediator(MainMenuMediator::NAME())->getContent(), "homeButton");
    ASSERT_NE(home, nullptr);
    auto* picture = dynamic_cast<engine::ui::ImageView*>(home);
    ASSERT_NE(picture, nullptr);
    // Compares the frame object itself with the one the cache holds under that name, so the button
    // must use exactly this skin's picture.
    const bool wearing =
        picture->getSpriteFrame() == engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("img/skin_210.png");
    EXPECT_TRUE(wearing);
}

}  // namespace
