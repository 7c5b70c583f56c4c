// The stamp worker against a real level world: the hero's sampling period, the replay of every kind of
// stamp at its time, the mirrored save, and the hand-over to the game thread. The match clock is the time
// of the world's steps, so every case drives it with frames and nothing here waits for the wall clock.
#include "tests/level/LevelWorldFixture.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/scene/DrawNode.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/Texture2D.h"
#include "game/level/Enemy.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/VRope.h"
#include "protocol/StampData.h"

namespace {

using Type = StampData::StarStamp::Type;

class StampWorkerTest : public LevelWorldTest {
protected:
    void SetUp() override {
        LevelWorldTest::SetUp();
        worker = &session.getWorker();
    }

    // A level with both racers (the enemy on the right), two anchors per side, stars and a funnel zone.
    void loadMatch() {
        SceneText scene;
        scene.hero(-2.0f, 3.0f)
            .enemy(2.0f, 3.0f)
            .target(-2.0f, 4.0f)
            .target(2.0f, 4.0f)
            .target(3.0f, 4.0f)
            .star("star_0_A", -2.0f, 6.0f)
            .star("star_1_A", -3.0f, 6.0f)
            .star("star_0_B", 2.0f, 6.0f)
            .star("star_1_B", 3.0f, 6.0f)
            .sensor("gate", 6.0f, 0.0f, 1.0f);
        load(scene);
        // The enemy's rope gets drawn, so rebuilding it shows on the draw node.
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        engine::SpriteBatchNode* sheet =
            engine::SpriteBatchNode::createWithTexture(engine::Texture2D::createWithPixels(8, 8, pixels));
        sheet->setName("enemyRopeBatch");
        layer->getDrawNode()->addChild(sheet);
    }

    b2Body* enemyBody() const { return layer->getEnemy()->getBody(); }
    b2Vec2 enemyPosition() {
        b2Vec2 p;
        withWorld([&] { p = enemyBody()->GetPosition(); });
        return p;
    }
    // Frames of 1/60 s until the match clock has reached `time` (the worker has replayed what fell due).
    void until(float time) {
        for (int i = 0; i < 100000 && worker->getTimeLast() < time; ++i) frames(1);
    }
    // Frames that do not move the clock, until the queued tasks of the worker have run.
    void settle() { frames(2, 0.0f); }

    StampWorker* worker = nullptr;
};

TEST_F(StampWorkerTest, TheHeroIsSampledEveryTimeoutAfterMoreThanItsWholeMillisecondsOfSteps) {
    loadMatch();
    worker->start();
    EXPECT_TRUE(worker->isRun());
    // Wall time without steps is no match time.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(worker->getTimeLast(), 0.0f);
    // Six steps make 100 whole milliseconds: not more than the timeout yet.
    frames(6);
    EXPECT_TRUE(worker->getHeroStamp()->getStateStamps().empty());
    b2Vec2 seventh;
    frames(1);
    withWorld([&] { seventh = heroBody()->GetPosition(); });
    ASSERT_EQ(worker->getHeroStamp()->getStateStamps().size(), 1u);
    frames(40);
    StampData* run = StampData::create();
    run->fromJsonText(worker->getSave());
    EXPECT_FALSE(worker->isRun());
    const auto& states = run->getStateStamps();
    ASSERT_EQ(states.size(), 6u);  // every 7 steps of 47
    EXPECT_FLOAT_EQ(states[0].time, 0.116f);
    for (size_t i = 1; i < states.size(); ++i) {
        const float gap = states[i].time - states[i - 1].time;
        EXPECT_GT(gap, 0.1f) << i;
        EXPECT_LT(gap, 0.118f) << i;
    }
    // Where the hero was after the step that made it due, saved mirrored.
    EXPECT_EQ(states[0].position, b2Vec2(-seventh.x, seventh.y));
}

TEST_F(StampWorkerTest, TheWorkerPassesOnlyWhenAStepReachesADueStampOrTheNextSample) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addForceStamp(0.05f, b2Vec2(0.1f, 0.0f));
    previous->addStarStamp(0.3f, Type::Created, "star_1_B");
    worker->setPrevious(previous->toJsonText());
    std::mutex mutex;
    std::vector<float> passes;
    worker->setPassHook([&] {
        std::lock_guard<std::mutex> lock(mutex);
        passes.push_back(worker->getTimeLast());
    });
    worker->start();
    frames(30);
    worker->stop();
    worker->setPassHook(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    // Start; the force at 50 ms (3 steps); samples every 7 steps (116, 233, 350, 466 ms); the star at 300.
    std::vector<float> expected;
    for (int ms : {0, 50, 116, 233, 300, 350, 466}) expected.push_back(static_cast<float>(ms) * 0.001f);
    EXPECT_EQ(passes, expected);
}

TEST_F(StampWorkerTest, TheSaveIsTheMirroredHeroRunAndEmptiesBothRuns) {
    loadMatch();
    worker->setHeroConfig(true, false, true);
    worker->start();
    worker->addRopeStamp(b2Vec2(-2.0f, 3.0f), b2Vec2(-2.0f, 4.0f));
    worker->addForceStamp(b2Vec2(0.5f, 0.25f));
    worker->addRopeLengthStamp(1.3f);
    worker->addStarStamp(Type::Created, "star_1_A");
    worker->addStarStamp(Type::Grabbed, "star_1_A");
    worker->addStarStamp(Type::Scored, "0");
    worker->addRopeStamp(b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
    StampData* run = StampData::create();
    run->fromJsonText(worker->getSave());
    ASSERT_EQ(run->getRopeStamps().size(), 2u);
    EXPECT_EQ(run->getRopeStamps()[0].origin, b2Vec2(2.0f, 3.0f));
    EXPECT_EQ(run->getRopeStamps()[0].target, b2Vec2(2.0f, 4.0f));
    EXPECT_TRUE(run->getRopeStamps()[1].isRelease());
    EXPECT_EQ(run->getForceStamps()[0].force, b2Vec2(-0.5f, 0.25f));
    EXPECT_FLOAT_EQ(run->getRopeLengthStamps()[0].length, 1.3f);
    ASSERT_EQ(run->getStarStamps().size(), 3u);
    EXPECT_EQ(run->getStarStamps()[0].name, "star_1_B");
    EXPECT_EQ(run->getStarStamps()[1].name, "star_1_B");
    EXPECT_EQ(run->getStarStamps()[2].name, "B");
    EXPECT_TRUE(run->getConfigStamp().magnet);
    EXPECT_FALSE(run->getConfigStamp().funnel);
    EXPECT_TRUE(run->getConfigStamp().catapult);
    EXPECT_FALSE(worker->isRun());
    EXPECT_TRUE(worker->getHeroStamp()->getRopeStamps().empty());
    EXPECT_TRUE(worker->getEnemyStamp()->getStarStamps().empty());
    EXPECT_FALSE(worker->getHeroStamp()->getConfigStamp().magnet);
}

TEST_F(StampWorkerTest, StopWithoutAThreadOnlyEmptiesTheRuns) {
    loadMatch();
    worker->addForceStamp(b2Vec2(1.0f, 1.0f));
    StampData* previous = StampData::create();
    previous->addForceStamp(0.5f, b2Vec2(1.0f, 0.0f));
    worker->setPrevious(previous->toJsonText());
    EXPECT_EQ(worker->getEnemyStamp()->getForceStamps().size(), 1u);
    worker->stop();
    EXPECT_FALSE(worker->isRun());
    EXPECT_TRUE(worker->getHeroStamp()->getForceStamps().empty());
    EXPECT_TRUE(worker->getEnemyStamp()->getForceStamps().empty());
}

TEST_F(StampWorkerTest, StateStampsMoveTheEnemyWhenTheyFallDue) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addStateStamp(0.0f, b2Vec2(2.5f, 3.5f), b2Vec2(0.0f, 0.0f), 4.0f);
    previous->addStateStamp(0.3f, b2Vec2(3.0f, 2.0f), b2Vec2(1.0f, -1.0f), 0.0f);
    worker->setPrevious(previous->toJsonText());
    const float angle = 0.7f;
    withWorld([&] { enemyBody()->SetTransform(enemyBody()->GetPosition(), angle); });
    worker->start();
    // A stamp due at match time 0 is applied before the first step.
    EXPECT_EQ(enemyPosition(), b2Vec2(2.5f, 3.5f));
    withWorld([&] {
        // The angle stays and the angular velocity is not replayed.
        EXPECT_FLOAT_EQ(enemyBody()->GetAngle(), angle);
        EXPECT_FLOAT_EQ(enemyBody()->GetAngularVelocity(), 0.0f);
    });
    until(0.28f);
    EXPECT_NE(enemyPosition(), b2Vec2(3.0f, 2.0f));
    // The step that reaches 300 ms: the enemy is where the run says when the frame ends.
    frames(1);
    EXPECT_EQ(enemyPosition(), b2Vec2(3.0f, 2.0f));
    withWorld([&] { EXPECT_EQ(enemyBody()->GetLinearVelocity(), b2Vec2(1.0f, -1.0f)); });
    const auto samples = worker->takeReplaySamples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].recorded, b2Vec2(2.5f, 3.5f));
    EXPECT_EQ(samples[0].actual, b2Vec2(2.0f, 3.0f));
    EXPECT_EQ(samples[1].recorded, b2Vec2(3.0f, 2.0f));
    // Put at rest by the first stamp, it stayed there.
    EXPECT_EQ(samples[1].actual, b2Vec2(2.5f, 3.5f));
}

TEST_F(StampWorkerTest, AStampDueExactlyAtTheMatchTimeIsApplied) {
    loadMatch();
    StampData* previous = StampData::create();
    // What getTimeLast() reads after three steps (50 ms), bit for bit, as a recording stamps it.
    const float at = static_cast<float>(50) * 0.001f;
    previous->addStateStamp(at, b2Vec2(2.5f, 3.5f), b2Vec2(0.0f, 0.0f), 0.0f);
    worker->setPrevious(previous->toJsonText());
    worker->start();
    frames(2);
    EXPECT_NE(enemyPosition(), b2Vec2(2.5f, 3.5f));
    frames(1);
    ASSERT_EQ(worker->getTimeLast(), at);
    EXPECT_EQ(enemyPosition(), b2Vec2(2.5f, 3.5f));
}

TEST_F(StampWorkerTest, ReplayedRopesAreShotAndReleasedOnTheGameThread) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addRopeStamp(0.0f, b2Vec2(2.0f, 3.2f), b2Vec2(3.0f, 4.0f));
    previous->addRopeLengthStamp(0.05f, 1.5f);
    previous->addRopeStamp(0.25f, b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
    worker->setPrevious(previous->toJsonText());
    worker->start();
    Enemy* enemy = layer->getEnemy();
    // Left to the game thread, which shoots it before the first step.
    ASSERT_TRUE(enemy->isOnRope());
    EXPECT_EQ(enemy->getCurrentTarget(), layer->getTargets()[2]);
    EXPECT_EQ(enemyPosition(), b2Vec2(2.0f, 3.2f));
    EXPECT_TRUE(named("rope_created").empty());  // a replay sends nothing
    until(0.05f);
    withWorld([&] { EXPECT_FLOAT_EQ(enemy->getRope().maxLength(), 1.5f); });
    settle();
    ASSERT_NE(enemy->getVisualRope(), nullptr);
    EXPECT_EQ(enemy->getVisualRope()->getCount(), 30);
    until(0.23f);
    EXPECT_TRUE(enemy->isOnRope());
    // Released in the frame whose step reached the stamp.
    frames(1);
    EXPECT_FALSE(enemy->isOnRope());
    EXPECT_EQ(enemy->getVisualRope(), nullptr);
    EXPECT_TRUE(named("rope_destroyed").empty());
}

TEST_F(StampWorkerTest, AReplayIsTheSameHoweverTheFramesCutTheSteps) {
    // A rope shot at 50 ms and let go at 150 ms, with pushes between: once in frames of one step, once in a
    // late frame of four steps, short frames and a frame of no time. The game thread does what each pass
    // leaves for it before the next step, so the enemy moves the same, bit for bit.
    StampData* previous = StampData::create();
    previous->addRopeStamp(static_cast<float>(50) * 0.001f, b2Vec2(2.0f, 3.2f), b2Vec2(3.0f, 4.0f));
    previous->addForceStamp(static_cast<float>(66) * 0.001f, b2Vec2(0.4f, 0.1f));
    previous->addRopeLengthStamp(static_cast<float>(83) * 0.001f, 1.1f);
    previous->addRopeStamp(static_cast<float>(150) * 0.001f, b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
    const std::string text = previous->toJsonText();
    auto play = [&](const std::vector<float>& frameTimes) {
        loadMatch();
        worker->setPrevious(text);
        worker->start();
        std::vector<b2Vec2> positions;
        for (float dt : frameTimes) {
            frames(1, dt);
            positions.push_back(enemyPosition());
        }
        worker->stop();
        layer->removeFromParent();
        layer = nullptr;
        return positions;
    };
    const std::vector<b2Vec2> even = play(std::vector<float>(16, kDt));
    const std::vector<b2Vec2> uneven =
        play({kDt, 4.0f * kDt, 0.5f * kDt, 0.5f * kDt, 0.0f, 2.0f * kDt, 3.0f * kDt, 4.0f * kDt});
    // Steps taken after each of those frames.
    const size_t steps[] = {1, 5, 5, 6, 6, 8, 11, 15};
    for (size_t i = 0; i < uneven.size(); ++i) EXPECT_EQ(uneven[i], even[steps[i] - 1]) << "frame " << i;
    // The rope did swing the enemy away from where it was shot.
    EXPECT_NE(even.back(), b2Vec2(2.0f, 3.2f));
}

TEST_F(StampWorkerTest, AMirroredReleaseIsStillARelease) {
    loadMatch();
    StampData* recorded = StampData::create();
    recorded->addRopeStamp(0.0f, b2Vec2(-2.0f, 3.2f), b2Vec2(-3.0f, 4.0f));
    recorded->addRopeStamp(0.1f, b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
    recorded->invert();
    ASSERT_TRUE(std::signbit(recorded->getRopeStamps()[1].origin.x));
    worker->setPrevious(recorded->toJsonText());
    worker->start();
    settle();
    ASSERT_TRUE(layer->getEnemy()->isOnRope());
    until(0.1f);
    settle();
    EXPECT_FALSE(layer->getEnemy()->isOnRope());
}

TEST_F(StampWorkerTest, ARopeLengthEqualToTheCurrentOneHandsOverNothing) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addRopeStamp(0.0f, b2Vec2(2.0f, 3.0f), b2Vec2(2.0f, 4.0f));  // 1 m
    previous->addRopeLengthStamp(0.1f, 1.0f);
    previous->addRopeLengthStamp(0.2f, 1.2f);
    worker->setPrevious(previous->toJsonText());
    worker->start();
    settle();
    Enemy* enemy = layer->getEnemy();
    ASSERT_NE(enemy->getVisualRope(), nullptr);
    // Take the drawn rope's sprites away: only a rebuild brings sprites back.
    enemy->getVisualRope()->removeSprites();
    until(0.1f);
    settle();
    EXPECT_TRUE(enemy->getVisualRope()->getSprites().empty());
    withWorld([&] { EXPECT_FLOAT_EQ(enemy->getRope().maxLength(), 1.0f); });
    until(0.2f);
    settle();
    EXPECT_FALSE(enemy->getVisualRope()->getSprites().empty());
    withWorld([&] { EXPECT_FLOAT_EQ(enemy->getRope().maxLength(), 1.2f); });
}

TEST_F(StampWorkerTest, ForcesPushTheEnemyAndStarsGoThroughTheGameThread) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addForceStamp(0.0f, b2Vec2(0.6f, 0.0f));
    previous->addStarStamp(0.0f, Type::Created, "star_1_B");
    previous->addStarStamp(0.1f, Type::Grabbed, "star_1_B");
    previous->addStarStamp(0.2f, Type::Scored, "B");
    worker->setPrevious(previous->toJsonText());
    layer->createStar("star_1_B");
    worker->start();
    frames(1);  // the queued tasks, then the step that applies the force
    EXPECT_GT(enemyBody()->GetLinearVelocity().x, 0.0f);
    ASSERT_EQ(named("create_enemy_star").size(), 1u);
    EXPECT_EQ(named("create_enemy_star")[0].body, "star_1_B");
    until(0.1f);
    settle();
    EXPECT_FALSE(layer->getStar("star_1_B")->isActive());
    EXPECT_EQ(layer->getInfoByName("enemy")->sprite->getTag(), 1);
    EXPECT_TRUE(layer->getInfoByName("enemy")->sprite->isVisible());
    EXPECT_TRUE(named("add_enemy_score").empty());
    until(0.2f);
    settle();
    EXPECT_EQ(named("add_enemy_score").size(), 1u);
    EXPECT_EQ(layer->getInfoByName("enemy")->sprite->getTag(), 0);
}

TEST_F(StampWorkerTest, AnEnemyInTheFunnelIsNotMovedByStateStamps) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addConfigStamp(false, true, false);
    previous->addStateStamp(0.2f, b2Vec2(2.5f, 3.5f), b2Vec2(0.0f, 0.0f), 0.0f);
    worker->setPrevious(previous->toJsonText());
    EXPECT_TRUE(layer->getEnemy()->isFunnelEnabled());
    worker->start();
    withWorld([&] { enemyBody()->SetTransform(b2Vec2(6.0f, 0.0f), 0.0f); });
    frames(2);
    ASSERT_TRUE(layer->getEnemy()->isInGate());
    until(0.2f);
    ASSERT_TRUE(layer->getEnemy()->isInGate());
    EXPECT_GT(b2Distance(enemyPosition(), b2Vec2(2.5f, 3.5f)), 3.0f);
    // The stamp was used up: nothing is left to replay.
    EXPECT_EQ(worker->getEnemyStamp()->getCurrentStateStamp(), nullptr);
    worker->stop();
    EXPECT_TRUE(worker->takeReplaySamples().empty());
}

// Stops the match when the replay asks for the enemy's star, as a screen closing on it would.
class StopOnEnemyStar : public Mediator {
public:
    explicit StopOnEnemyStar(StampWorker* worker) : Mediator("StopOnEnemyStar"), _worker(worker) {}
    std::vector<const char*> listNotificationInterests() override { return {"create_enemy_star"}; }
    void handleNotification(Notification*) override { _worker->stop(); }

private:
    StampWorker* _worker;
};

TEST_F(StampWorkerTest, TasksOfAMatchThatHasStoppedDoNothing) {
    loadMatch();
    StampData* previous = StampData::create();
    previous->addStarStamp(0.0f, Type::Created, "star_1_B");
    previous->addStarStamp(0.0f, Type::Grabbed, "star_1_B");
    previous->addStarStamp(0.1f, Type::Scored, "B");
    worker->setPrevious(previous->toJsonText());
    layer->createStar("star_1_B");
    Facade::getInstance()->registerMediator(new StopOnEnemyStar(worker));
    worker->start();
    Facade::getInstance()->removeMediator("StopOnEnemyStar");
    // The star was asked for; its grab, left by the same pass, was voided by the stop.
    EXPECT_EQ(named("create_enemy_star").size(), 1u);
    EXPECT_FALSE(worker->isRun());
    EXPECT_TRUE(layer->getStar("star_1_B")->isActive());
    EXPECT_EQ(layer->getInfoByName("enemy")->sprite->getTag(), 0);
    // The level goes; nothing of its match runs in later frames.
    layer->removeFromParent();
    layer = nullptr;
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(worker->getGameLayer(), nullptr);
    EXPECT_EQ(worker->getEnemy(), nullptr);
    frames(10);
    EXPECT_TRUE(named("add_enemy_score").empty());
}

TEST_F(StampWorkerTest, StoppingAndStartingAgainWhileFramesRunIsSafe) {
    loadMatch();
    StampData* previous = StampData::create();
    for (int i = 0; i < 40; ++i) {
        const float t = 0.01f * static_cast<float>(i);
        previous->addStateStamp(t, b2Vec2(2.0f + 0.01f * i, 3.0f), b2Vec2(1.0f, 0.0f), 0.0f);
        previous->addForceStamp(t, b2Vec2(0.01f, 0.0f));
        if (i % 10 == 0) previous->addRopeStamp(t, b2Vec2(2.0f, 3.0f), b2Vec2(2.0f, 4.0f));
        if (i % 10 == 5) previous->addRopeStamp(t, b2Vec2(0.0f, -1000.0f), b2Vec2(0.0f, 0.0f));
        if (i % 10 == 2) previous->addRopeLengthStamp(t, 1.0f + 0.02f * i);
    }
    const std::string text = previous->toJsonText();
    input()->setKeyStatus(InputFrame::KEY_ROPE, true);
    for (int round = 0; round < 4; ++round) {
        worker->setPrevious(text);
        worker->start();
        for (int frame = 0; frame < 12; ++frame) {
            frames(1);
            worker->addForceStamp(b2Vec2(0.1f, 0.0f));
        }
        if (round % 2 == 0) {
            worker->stop();
        } else {
            EXPECT_FALSE(worker->getSave().empty());
        }
        EXPECT_FALSE(worker->isRun());
    }
    settle();
}

}  // namespace
