#include "game/launch/RunMainMenu.h"

#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/level/ReplayMediator.h"
#include "game/screens/menu/ConnectionMenuMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"

void RunMainMenu::execute(Notification*) {
    Facade* f = Facade::getInstance();
    // The game tutorial goes too: a skipped one brings the menu with no tour (which would remove it).
    for (const char* name : {LevelMediator::NAME(), ReplayMediator::NAME(), MainMenuMediator::NAME(),
                             ConnectionMenuMediator::NAME(), TutorialLevelMediator::NAME()})
        f->removeMediator(name);
    auto* menu = new MainMenuMediator();
    f->registerMediator(menu);
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(menu->getContent());
}
