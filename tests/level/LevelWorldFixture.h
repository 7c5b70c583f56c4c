#pragma once

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SceneText.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/level/FollowCamera.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/match/MatchSession.h"
#include "game/match/StampWorker.h"
#include "game/util/Utils.h"

// One notification as the level sent it: its name and its body as text ("x,y" for a point, the number
// for a float, the text for a string, "" for none).
struct Sent {
    std::string name;
    std::string body;
    float x = 0.0f;
    float y = 0.0f;
};

// Writes down every notification the level world sends.
class NotificationLog : public Mediator {
public:
    static constexpr const char* kName = "NotificationLog";
    explicit NotificationLog(std::vector<Sent>* out) : Mediator(kName), _out(out) {}

    std::vector<const char*> listNotificationInterests() override {
        return {"rope_created",      "rope_destroyed",   "force_applyed",  "rope_lenth_changed",
                "add_player_score",  "add_enemy_score",  "star_created",   "star_grabbed",
                "create_enemy_star", "update_star_hint", "remove_joystic", "hero_resetted",
                "play_sound"};
    }
    void handleNotification(Notification* n) override {
        Sent sent{n->getName(), ""};
        if (auto* v = dynamic_cast<Utils::V2*>(n->getBody())) {
            sent.x = v->x;
            sent.y = v->y;
            sent.body = std::to_string(v->x) + "," + std::to_string(v->y);
        } else if (auto* f = dynamic_cast<engine::Float*>(n->getBody())) {
            sent.x = f->getValue();
            sent.body = std::to_string(f->getValue());
        } else if (auto* s = dynamic_cast<engine::String*>(n->getBody())) {
            sent.body = s->getString();
        }
        _out->push_back(sent);
    }

private:
    std::vector<Sent>* _out;
};

// A running scene with a 640 × 960 parent node for the game layer, level files in a temporary folder, and
// the notifications of the level recorded.
class LevelWorldTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        char pattern[] = "/tmp/pendula-level-XXXXXX";
        _dir = mkdtemp(pattern);
        engine::FileUtils::getInstance()->addSearchPath(_dir, true);
        engine::FileUtils::getInstance()->purgeCachedEntries();
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        parent = engine::Node::create();
        parent->setContentSize({640.0f, 960.0f});
        scene->addChild(parent);
        Facade::getInstance()->registerMediator(new NotificationLog(&sent));
    }

    void TearDown() override {
        if (layer) layer->removeFromParent();
        layer = nullptr;
        Facade::getInstance()->removeMediator(NotificationLog::kName);
        engine::Director::getInstance()->end();
        session.stop();
        engine::FileUtils::getInstance()->setSearchPaths({});
        std::filesystem::remove_all(_dir);
    }

    // Writes the scene as "level<id>.json" and builds a game layer for it in `parent`, played in `session`.
    GameLayer* load(const SceneText& scene, int id = 1) {
        writeLevel(id, scene.json());
        layer = GameLayer::create(id, parent, &session);
        return layer;
    }
    void writeLevel(int id, const std::string& text) {
        std::ofstream(_dir + "/level" + std::to_string(id) + ".json") << text;
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }

    // Real frames of the director (the game layer's update runs in them).
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    // Runs `f` under the world lock, as everything that touches the world while the worker runs must.
    void withWorld(const std::function<void()>& f) {
        std::lock_guard<GameLayer::WorldLock> lock(layer->getWorldLock());
        f();
    }
    b2Body* heroBody() const { return layer->getHero()->getBody(); }
    void placeHero(float x, float y, float vx = 0.0f, float vy = 0.0f) {
        withWorld([&] {
            heroBody()->SetTransform(b2Vec2(x, y), 0.0f);
            heroBody()->SetLinearVelocity(b2Vec2(vx, vy));
        });
    }

    // The recorded notifications named `name`.
    std::vector<Sent> named(const std::string& name) const {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (s.name == name) out.push_back(s);
        }
        return out;
    }
    // Index of the first notification named `name` (-1 when none).
    int indexOf(const std::string& name) const {
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    // The input state the hero reads, and the match's stamp worker.
    Input* input() { return &session.getInput(); }
    StampWorker* worker() { return &session.getWorker(); }

    MatchSession session;
    engine::Node* parent = nullptr;
    GameLayer* layer = nullptr;
    std::vector<Sent> sent;

private:
    std::string _dir;
};
