/*
 * Holds the running scene and the content node that the launch commands hang their views on.
 * Registration builds the scene, so the add and remove methods do nothing before it, or when the
 * layout has no "mainNode". Both nodes are retained at registration and released in the
 * destructor.
 */
#include "game/launch/MainSceneMediator.h"

#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "game/launch/MainScene.h"

MainSceneMediator::MainSceneMediator() : Mediator(NAME()) {}

MainSceneMediator::~MainSceneMediator() {
    if (_content) _content->release();
    if (_scene) _scene->release();
}

void MainSceneMediator::onRegister() {
    _scene = MainScene::createScene();
    _scene->retain();
    engine::Node* layer = _scene->getChildByTag(MainScene::kTag);
    engine::Node* found = nullptr;
    if (layer) {
        layer->enumerateChildren("//mainNode", [&found](engine::Node* node) {
            found = node;
            return true;
        });
    }
    if (found) {
        _content = found;
        _content->retain();
        const float height = _content->getContentSize().height;
        // Scales the content to the visible height: 960 points high on a 1200 point screen gives
        // 1.25. A height of zero is skipped, as it would divide by zero.
        if (height > 0.0f)
            _content->setScale(engine::Director::getInstance()->getVisibleSize().height / height);
    }
    engine::Director* director = engine::Director::getInstance();
    // A rebuild finds a scene already running and replaces it; the first launch has none to
    // replace.
    if (director->getRunningScene())
        director->replaceScene(_scene);
    else
        director->runWithScene(_scene);
}

void MainSceneMediator::onRemove() {
    // Takes the views out of the scene, while the reference itself is kept until the destructor.
    if (_content) _content->removeFromParentAndCleanup(true);
}

void MainSceneMediator::addContentNode(engine::Node* node) {
    if (!_content || !node) return;
    _content->addChild(node, 0);
    _content->sortAllChildren();
}

void MainSceneMediator::removeNode(engine::Node* node) {
    // The parent check leaves nodes that hang elsewhere untouched, even deeper ones inside the
    // content.
    if (_content && node && node->getParent() == _content) node->removeFromParentAndCleanup(true);
}

void MainSceneMediator::removeNodeByTag(int tag) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByTag(tag)) node->removeFromParentAndCleanup(true);
}

void MainSceneMediator::removeNodeByName(const std::string& name) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByName(name)) node->removeFromParentAndCleanup(true);
}
