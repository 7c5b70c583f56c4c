/*
 * Removes the tutorial level, then registers the tour and adds its view to the main scene; a main
 * menu that is already there stays underneath.
 */
#include "game/launch/RunMenuTutorial.h"

#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"

namespace {
// Above the main menu and its popups, like the curtain.
constexpr int kTourZ = 100;
}  // namespace

void RunMenuTutorial::execute(Notification*) {
    Facade* f = Facade::getInstance();
    f->removeMediator(TutorialLevelMediator::NAME());
    auto* tour = new TutorialMenuMediator();
    f->registerMediator(tour);
    auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME()));
    if (!mainScene || !tour->getContent()) return;
    mainScene->addContentNode(tour->getContent());
    // Must follow addContentNode, which adds at z-order 0 and would leave the tour level with the
    // menu.
    tour->getContent()->setLocalZOrder(kTourZ);
}
