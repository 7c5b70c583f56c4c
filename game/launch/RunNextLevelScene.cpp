/*
 * Picks what follows a finished level: the next one if it is open and its files exist, otherwise
 * the main menu.
 */
#include "game/launch/RunNextLevelScene.h"

#include <string>

#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"

void RunNextLevelScene::execute(Notification* notification) {
    auto* played = dynamic_cast<engine::Integer*>(notification ? notification->getBody() : nullptr);
    // Without an integer body neither notification is sent.
    if (!played) return;
    // The body is the level just played: 4 gives "5", which needs level5.json and level_5.csb. A
    // missing profile, a closed level or either file missing leads to the main menu.
    const std::string next = std::to_string(played->getValue() + 1);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    Facade* f = Facade::getInstance();
    auto* profile = dynamic_cast<UserDataProxy*>(f->retrieveProxy(UserDataProxy::NAME()));
    // The next level is played only when it exists and the rating has opened it.
    if (profile && profile->isLevelOpen(played->getValue() + 1) && files->isFileExist("level" + next + ".json") &&
        files->isFileExist("level_" + next + ".csb")) {
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(played->getValue() + 1), "level");
        f->sendNotification(ScreenNotes::kRunLevelScene, body);
    } else {
        f->sendNotification(ScreenNotes::kGoToMainMenu);
    }
}
