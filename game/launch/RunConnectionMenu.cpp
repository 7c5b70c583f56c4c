/*
 * Swaps the menu for the connection screen and then sends the opponent request, so the screen is
 * already registered when the request goes out.
 */
#include "game/launch/RunConnectionMenu.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/screens/menu/ConnectionMenuMediator.h"
#include "game/screens/menu/MainMenuMediator.h"

void RunConnectionMenu::execute(Notification*) {
    Facade* f = Facade::getInstance();
    // Its own name is in the list too, so running the command again builds a fresh screen.
    for (const char* name : {ConnectionMenuMediator::NAME(), MainMenuMediator::NAME()}) f->removeMediator(name);
    auto* screen = new ConnectionMenuMediator();
    f->registerMediator(screen);
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(screen->getContent());
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(0), "level");
    f->sendNotification("1101", body);
}
