// Cost of one headless frame of the engine: a scene of 2,000 nodes, each running a looping action, through
// Director::mainLoop(1/60) with the null renderer. Also counts heap allocations per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/action/Actions.h"
#include "engine/app/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC cannot see that these replace the global operators above and warns about malloc/free pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

constexpr int kNodes = 2000;
constexpr int kFrames = 1000;

ActionInterval* loopingAction(int i) {
    return RepeatForever::create(Sequence::create(RotateBy::create(0.5f + (i % 7) * 0.1f, 90.0f),
                                                  MoveBy::create(0.3f, {static_cast<float>(i % 5), 2.0f}),
                                                  MoveBy::create(0.3f, {-static_cast<float>(i % 5), -2.0f})));
}

// Builds the scene: `groups` parents under the scene, the nodes spread evenly below them (1 group = flat).
void buildScene(int groups) {
    Director* director = Director::getInstance();
    director->end();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    std::vector<Node*> parents;
    for (int g = 0; g < groups; ++g) {
        Node* parent = groups == 1 ? scene : Node::create();
        if (parent != scene) scene->addChild(parent);
        parents.push_back(parent);
    }
    for (int i = 0; i < kNodes; ++i) {
        Node* node = Node::create();
        node->setContentSize({32, 32});
        node->setAnchorPoint({0.5f, 0.5f});
        node->setPosition(static_cast<float>(i % 40) * 16.0f, static_cast<float>(i / 40) * 16.0f);
        node->setLocalZOrder(i % 3);
        parents[static_cast<size_t>(i % groups)]->addChild(node);
        node->runAction(loopingAction(i));
    }
    director->mainLoop(1.0f / 60);  // settle: first sort, first transforms, pool drained
}

void runFrames(benchmark::State& state, int groups) {
    buildScene(groups);
    Director* director = Director::getInstance();
    long long allocationsBefore = g_allocations.load();
    for (auto _ : state) director->mainLoop(1.0f / 60);
    long long allocations = g_allocations.load() - allocationsBefore;
    state.counters["nodes"] = kNodes;
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    director->end();
}

void BM_MainLoop_FlatScene(benchmark::State& state) {
    runFrames(state, 1);
}
void BM_MainLoop_NestedScene(benchmark::State& state) {
    runFrames(state, 40);
}

BENCHMARK(BM_MainLoop_FlatScene)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainLoop_NestedScene)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
