/*
 * Checks a frame scheduler by driving update() with chosen frame times and comparing which
 * callbacks ran, in which order and with what argument. One update() call stands for one frame: it
 * runs the tasks queued for the main thread, then the per-frame updates by priority, then the
 * timers. The tests use only the addresses of the elements of targets, as keys. Each test builds
 * its own Scheduler, so nothing carries over from one to the next. The last two tests queue tasks
 * from other threads while update() stays on the test's thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Scheduler.h"

using engine::Scheduler;

namespace {

// Distinct target keys.
int targets[8];

}  // namespace

TEST(SchedulerTest, UpdatesRunByPriorityThenOrderOfScheduling) {
    Scheduler scheduler;
    std::vector<std::string> calls;
    const std::pair<const char*, int> schedules[] = {{"a", 0}, {"b", -5}, {"c", 10}, {"d", 0}, {"e", -5}};
    for (size_t i = 0; i < std::size(schedules); ++i) {
        std::string name = schedules[i].first;
        scheduler.scheduleUpdate(&targets[i], schedules[i].second,
                                 [&calls, name](float) { calls.push_back(name); });
    }
    scheduler.update(0.1f);
    // Lower priorities run first and equal ones keep their scheduling order: -5 gives b and e, 0
    // gives a and d, 10 gives c.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "e", "a", "d", "c"}));

    // Rescheduling a target replaces its update and its place.
    calls.clear();
    // The new priority 20 moves the first target from the middle to the end, and its old callback
    // must not run as well.
    scheduler.scheduleUpdate(&targets[0], 20, [&calls](float) { calls.push_back("a2"); });
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "e", "d", "c", "a2"}));
}

TEST(SchedulerTest, TimersFireOnTheirIntervalsDelaysAndRepeats) {
    struct Case {
        const char* what;
        float interval;
        // Counts the fires after the first one, so 2 means three fires and 0 means one.
        unsigned repeat;
        float delay;
        float dt;
        int frames;
        int expectedFires;
        // The time passed to the first fire: the delay if there is one, otherwise the interval, or
        // the whole frame time when both are zero.
        float firstArgument;
    };
    // In the catch-up row, 4 frames of 0.25 s make 1 s, which holds 10 intervals of 0.1 s; a long
    // frame therefore fires more than once, and each call gets 0.1 and not 0.25. In the delay row
    // the fires come at 0.5, 0.75 and 1.0 s, so 4 frames are just enough for all three.
    const Case cases[] = {
        {"every second at 60 fps", 1.0f, Scheduler::kRepeatForever, 0, 1.0f / 60, 120, 2, 1.0f},
        {"every frame", 0.0f, Scheduler::kRepeatForever, 0, 0.25f, 5, 5, 0.25f},
        {"catches up inside long frames", 0.1f, Scheduler::kRepeatForever, 0, 0.25f, 4, 10, 0.1f},
        {"repeat 2 means three fires", 0.25f, 2, 0, 0.25f, 10, 3, 0.25f},
        {"delay before the first fire", 0.25f, 2, 0.5f, 0.25f, 4, 3, 0.5f},
        {"once after a delay", 0.0f, 0, 1.0f, 0.25f, 10, 1, 1.0f},
        {"once at the next frame", 0.0f, 0, 0.0f, 0.25f, 10, 1, 0.25f},
    };
    for (const auto& c : cases) {
        Scheduler scheduler;
        std::vector<float> arguments;
        scheduler.schedule([&](float dt) { arguments.push_back(dt); }, &targets[0], c.interval, c.repeat,
                           c.delay, false, "timer");
        for (int i = 0; i < c.frames; ++i) scheduler.update(c.dt);
        // Must stop the test on a mismatch, because front() below is undefined on an empty vector.
        ASSERT_EQ(static_cast<int>(arguments.size()), c.expectedFires) << c.what;
        EXPECT_NEAR(arguments.front(), c.firstArgument, 1e-5f) << c.what;
        // A timer with a limited repeat count removes itself after its last fire.
        if (c.repeat != Scheduler::kRepeatForever) {
            EXPECT_FALSE(scheduler.isScheduled("timer", &targets[0])) << c.what;
        }
    }
}

// Four frames of 0.25 s make 1 s: the first callback fires twice at the new interval of 0.5 s,
// where the old interval of 1 s would give one fire. The second callback is dropped, unlike with
// scheduleUpdate, where the newer callback wins.
TEST(SchedulerTest, SchedulingAnExistingKeyOnlyChangesTheInterval) {
    Scheduler scheduler;
    int first = 0, second = 0;
    scheduler.schedule([&](float) { ++first; }, &targets[0], 1.0f, false, "k");
    scheduler.schedule([&](float) { ++second; }, &targets[0], 0.5f, false, "k");
    for (int i = 0; i < 4; ++i) scheduler.update(0.25f);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(SchedulerTest, UnschedulingInsideCallbacksTakesEffectAtOnce) {
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleUpdate(&targets[0], 0, [&](float) {
        calls.push_back("first");
        scheduler.unscheduleUpdate(&targets[1]);  // later in this frame: must not run
        scheduler.unscheduleUpdate(&targets[0]);  // itself
    });
    scheduler.scheduleUpdate(&targets[1], 1, [&](float) { calls.push_back("second"); });
    scheduler.schedule(
        [&](float) {
            calls.push_back("timer");
            scheduler.unschedule("self", &targets[2]);
        },
        &targets[2], 0.0f, false, "self");
    // Scheduled before the killer, so it still fires once in the first frame; the second frame
    // must not reach it.
    scheduler.schedule([&](float) { calls.push_back("victim"); }, &targets[3], 0.0f, false, "victim");
    scheduler.schedule([&](float) { scheduler.unscheduleAllForTarget(&targets[3]); }, &targets[4], 0.0f,
                       false, "killer");
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    // All of these come from the first frame. In the second one only the killer is left, and it
    // unschedules a target that has nothing scheduled any more.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "timer", "victim"}));
}

TEST(SchedulerTest, SchedulesAddedDuringAFrameStartWithTheNextFrame) {
    Scheduler scheduler;
    std::vector<std::string> calls;
    // The checks inside keep the second frame from scheduling the same two targets again.
    scheduler.scheduleUpdate(&targets[0], 5, [&](float) {
        calls.push_back("outer");
        if (!scheduler.isUpdateScheduled(&targets[1]))
            scheduler.scheduleUpdate(&targets[1], -1, [&](float) { calls.push_back("inner"); });
        if (!scheduler.isScheduled("t", &targets[2]))
            scheduler.schedule([&](float) { calls.push_back("timer"); }, &targets[2], 0.0f, false, "t");
    });
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer"}));
    scheduler.update(0.1f);
    // The inner update has priority -1 and so overtakes the outer one (5) once it takes part; the
    // timer comes after both updates.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "outer", "timer"}));
}

// Pausing acts on the target, so it stops both its update and its timer, and resuming brings both
// back without scheduling them again.
TEST(SchedulerTest, PausedTargetsKeepTheirSchedules) {
    Scheduler scheduler;
    int updates = 0, timer = 0;
    scheduler.scheduleUpdate(&targets[0], 0, [&](float) { ++updates; });
    scheduler.schedule([&](float) { ++timer; }, &targets[0], 0.0f, false, "t");
    scheduler.pauseTarget(&targets[0]);
    EXPECT_TRUE(scheduler.isTargetPaused(&targets[0]));
    scheduler.update(0.1f);
    EXPECT_EQ(updates + timer, 0);
    scheduler.resumeTarget(&targets[0]);
    scheduler.update(0.1f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(timer, 1);
    scheduler.unscheduleAll();
    scheduler.update(0.1f);
    EXPECT_EQ(updates, 1);
}

TEST(SchedulerTest, MainThreadQueueRunsOtherThreadsTasksInOrderAtTheStartOfAFrame) {
    Scheduler scheduler;
    constexpr int kThreads = 4, kTasks = 500;
    // Sized before the threads start and never resized. Only the tasks write to it, and they run
    // inside update() on this thread, so it needs no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i)
                scheduler.performFunctionInMainThread([&, t, i] { seen[t].push_back(i); });
        });
    }
    // After the joins all 2000 tasks are queued, so a single update() must run every one of them.
    for (auto& thread : threads) thread.join();

    std::vector<std::string> order;
    scheduler.scheduleUpdate(&targets[0], 0, [&](float) { order.push_back("update"); });
    scheduler.performFunctionInMainThread([&] {
        order.push_back("task");
        scheduler.performFunctionInMainThread([&] { order.push_back("queued by a task"); });
    });
    scheduler.update(0.1f);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasks));
        // Order is promised within each thread's tasks; how the threads interleave is not checked.
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"task", "update"}));
    scheduler.update(0.1f);
    // A task queued by a running task waits for the next frame, where it again comes before the
    // update.
    EXPECT_EQ(order, (std::vector<std::string>{"task", "update", "queued by a task", "update"}));

    scheduler.performFunctionInMainThread([&] { order.push_back("dropped"); });
    scheduler.removeAllFunctionsToBePerformedInMainThread();
    scheduler.update(0.1f);
    EXPECT_EQ(order.back(), "update");
}

TEST(SchedulerTest, QueueingWhileTheMainThreadRunsFramesLosesNothing) {
    Scheduler scheduler;
    std::atomic<bool> done{false};
    // A plain int is enough: the producer only queues the increments, and update() runs them on
    // this thread.
    int ran = 0;
    constexpr int kTasks = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kTasks; ++i) scheduler.performFunctionInMainThread([&] { ++ran; });
        done = true;
    });
    while (!done) scheduler.update(0.0f);
    producer.join();
    // The loop can see done before it has run the last tasks, so one more frame after the join
    // picks up the rest.
    scheduler.update(0.0f);
    EXPECT_EQ(ran, kTasks);
}
