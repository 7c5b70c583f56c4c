#pragma once

#include <string>

#include "game/core/Mediator.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

// Owns the game's one engine scene: creates it at registration, makes it the running scene, and holds its
// content node "mainNode", into which every screen and popup adds its view. Create with new (autoreleased;
// the facade keeps it). Main thread only.
class MainSceneMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "MainSceneMediator"; }

    MainSceneMediator();
    ~MainSceneMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The content node "mainNode" (borrowed; null if the layout lacks it).
    engine::Node* getContent() override { return _content; }
    // The scene (borrowed).
    engine::Scene* getScene() const { return _scene; }

    // Adds `node` to the content node at local z-order 0 and re-sorts the children.
    void addContentNode(engine::Node* node);
    // Removes that child of the content node, with clean-up.
    void removeNode(engine::Node* node);
    void removeNodeByTag(int tag);
    void removeNodeByName(const std::string& name);

private:
    engine::Scene* _scene = nullptr;
    engine::Node* _content = nullptr;
};
