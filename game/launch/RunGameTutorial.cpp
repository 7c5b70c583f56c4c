/*
 * Clears the other screens by name, then registers the tutorial and hangs its view in the main
 * scene.
 */
#include "game/launch/RunGameTutorial.h"

#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"

void RunGameTutorial::execute(Notification*) {
    Facade* f = Facade::getInstance();
    for (const char* name : {"MainMenuMediator", "LevelMediator", "ConnectionMenuMediator"}) f->removeMediator(name);
    auto* tutorial = new TutorialLevelMediator();
    // Registered before its content is asked for, the same order as in the other screen commands.
    f->registerMediator(tutorial);
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(tutorial->getContent());
}
