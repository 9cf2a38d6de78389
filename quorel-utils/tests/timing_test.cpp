/*
 * Runs timing scopes with recording off, on and off again, then compares the whole record with the
 * expected list of events. Each thread is joined before the next one starts, which fixes both the
 * order of the events and the thread numbers. The switch and the record are shared by the process,
 * so the test needs to find recording off and the record empty.
 */
#include "quorel/utils/timing.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quorel {
namespace {

// The only test that touches the process-wide switch and record.
TEST(Timing, RecordsOnlyWhenOnNumbersThreadsAndClosesFailedStages) {
    ASSERT_FALSE(timing_enabled());
    {
        TimingScope off("eval");
        std::thread([] { TimingScope also_off("layout (1)"); }).join();
    }
    EXPECT_TRUE(timing_record().empty());

    set_timing_enabled(true);
    std::thread([] {
        TimingScope outer("compile", 42);
        // Locals are destroyed in reverse order, so parse ends before compile does.
        TimingScope inner("parse");
    }).join();
    std::thread([] {
        try {
            // Unwinding destroys the scope before the handler runs, so a stage that throws still
            // records its end.
            TimingScope failing("layout (2)");
            throw std::runtime_error("stage failed");
        } catch (const std::runtime_error&) {
        }
    }).join();
    set_timing_enabled(false);
    { TimingScope after("eval"); }

    auto events = timing_record();
    ASSERT_EQ(events.size(), 6u);
    // Threads that recorded nothing while off got no number: the first recorder is 1.
    const std::pair<std::string_view, TimedEventKind> want[] = {
        {"compile", TimedEventKind::Start},    {"parse", TimedEventKind::Start},
        {"parse", TimedEventKind::End},        {"compile", TimedEventKind::End},
        {"layout (2)", TimedEventKind::Start}, {"layout (2)", TimedEventKind::End},
    };
    const uint64_t threads[] = {1, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(events[i].name, want[i].first) << i;
        EXPECT_EQ(events[i].event_kind, want[i].second) << i;
        EXPECT_EQ(events[i].thread_id, threads[i]) << i;
    }
    // A scope's span is on its end event as well as its start; parse was given none.
    EXPECT_EQ(events[0].span, 42u);
    EXPECT_EQ(events[3].span, 42u);
    EXPECT_EQ(events[1].span, std::nullopt);
    EXPECT_LE(events[0].timestamp, events[3].timestamp);
}

}  // namespace
}  // namespace quorel
