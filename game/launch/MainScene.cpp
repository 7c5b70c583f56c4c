/*
 * Builds the scene and its one layer around the stored layout, in which MainSceneMediator then
 * looks for its content node.
 */
#include "game/launch/MainScene.h"

#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"

engine::Scene* MainScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new MainScene();
    layer->autorelease();
    layer->init();
    scene->addChild(layer);
    return scene;
}

bool MainScene::init() {
    setTag(kTag);
    engine::Node* layout = engine::ui::LayoutLoader::createNode("MainSceneLocal.csb");
    // An empty node stands in for a missing layout, so init still succeeds but there is no
    // "mainNode" to find.
    if (!layout) layout = engine::Node::create();
    engine::Director* director = engine::Director::getInstance();
    // The size must be set before doLayout, which fits the children to it.
    layout->setContentSize(director->getVisibleSize());
    layout->setPosition(director->getVisibleOrigin());
    engine::ui::LayoutHelper::doLayout(layout);
    addChild(layout);
    return true;
}
