#include "soundtap/serial-queue.h"

#include <future>
#include <set>

#include <gtest/gtest.h>

namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    {
        auto queue = makeSerialQueue("ru.quelt.system-audio");
        EXPECT_EQ(queue->label, "ru.quelt.system-audio");
        for (int i = 0; i < 200; ++i) {
            // Unsynchronised on purpose: one thread at a time touches them, which the sanitizers check.
            post(*queue, [&, i] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        }
    }  // dropping the queue runs what was posted

    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueue, MayBeDroppedByItsOwnLastTask) {
    auto queue = makeSerialQueue("ru.quelt.test");
    std::promise<void> ran;
    auto* raw = queue.get();
    post(*raw, [held = std::move(queue), &ran]() mutable {
        held.reset();
        ran.set_value();
    });

    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds{10}), std::future_status::ready);
}

}  // namespace
