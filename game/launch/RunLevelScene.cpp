/*
 * Turns a "level" message into a level screen. The old screens go first, then the new mediator
 * gets its id, is registered, and receives its opponent and boosts. Its view is attached after
 * that, and the start notification goes last, when all of this is in place.
 */
#include "game/launch/RunLevelScene.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/launch/MainSceneMediator.h"
#include "game/match/LevelDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelMediator.h"
#include "protocol/UserWorldData.h"

void RunLevelScene::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification ? notification->getBody() : nullptr);
    // Checked before any screen is removed, so a message without an integer "level" leaves the
    // current screen standing.
    if (!body || !body->get<engine::Integer>("level")) return;
    Facade* f = Facade::getInstance();
    for (const char* name : {"MainMenuMediator", LevelMediator::NAME(), "ConnectionMenuMediator"})
        f->removeMediator(name);

    auto* level = new LevelMediator();
    level->setLevelId(body->intForKey("level"));
    f->registerMediator(level);

    if (auto* levels = dynamic_cast<LevelDataProxy*>(f->retrieveProxy(LevelDataProxy::NAME()))) {
        // World data wins over a stored run and is passed on as a JSON string. With neither, no
        // opponent is set on the level.
        if (UserWorldData* opponent = levels->getEnemyWorldData()) {
            level->setEnemyStamp(engine::String::create(opponent->getWorldDataJson()));
        } else if (StampData* run = levels->getEnemyStampData()) {
            level->setEnemyStamp(run);
        }
    }
    level->setHeroConfig(body->boolForKey("isMagnetEnabled"), body->boolForKey("isFunnelEnabled"),
                         body->boolForKey("isCatapultEnabled"));
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(level->getContent());
    f->sendNotification(ScreenNotes::kStartWorker);
}
