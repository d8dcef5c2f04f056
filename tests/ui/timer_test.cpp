// Timers on the headless backend's virtual clock.
#include <string>
#include <vector>

#include "ui/timer.h"
#include "ui_fixture.h"

namespace ks::ui::test {
namespace {

class TimerTest : public UiTest {
protected:
    // Virtual milliseconds since this fixture was built; for example, advancing 299 and then 801
    // gives 1100.
    std::int64_t elapsed() { return backend.clock().now().ms() - start_; }
    Form form{"frmTimers"};
    std::vector<std::string> ticks;

private:
    // Base members are constructed before derived ones, so the backend already exists and this
    // clock reading becomes the test's zero.
    std::int64_t start_ = backend.clock().now().ms();
};

TEST_F(TimerTest, TimersFireAtTheirIntervalsInTimeOrder) {
    auto* fast = form.create<Timer>("tmrFast");
    fast->setInterval(300);
    fast->onTimer = [&](Timer&) { ticks.push_back("fast@" + std::to_string(elapsed())); };
    auto* slow = form.create<Timer>("tmrSlow");
    slow->setInterval(500);
    slow->onTimer = [&](Timer&) { ticks.push_back("slow@" + std::to_string(elapsed())); };
    // One millisecond short of the fast timer's first 300 ms tick.
    backend.advanceMs(299);
    EXPECT_TRUE(ticks.empty());
    // This brings the total to 1100 ms, so fast fires at 300, 600 and 900 and slow at 500 and
    // 1000, merged by due time.
    backend.advanceMs(801);
    EXPECT_EQ(ticks, (std::vector<std::string>{"fast@300", "slow@500", "fast@600", "fast@900", "slow@1000"}));
    EXPECT_EQ(elapsed(), 1100);
}

TEST_F(TimerTest, AOneShotTimerStopsItselfAndChangingTheIntervalRestartsTheCount) {
    // The card writer's rhythm: 500 ms after a success, 3000 ms after a failure.
    auto* t = form.create<Timer>("tmrWrite");
    // While disabled nothing is counted, so the first tick is 500 ms after enabling at 1000, which
    // is 1500.
    t->setEnabled(false);
    t->setInterval(500);
    int attempt = 0;
    t->onTimer = [&](Timer& self) {
        ++attempt;
        ticks.push_back(std::to_string(attempt) + "@" + std::to_string(elapsed()));
        // The new interval counts from this tick at 2000, so the next fires at 5000 and not at
        // 2500.
        if (attempt == 2) self.setInterval(3000);
        if (attempt == 3) self.setEnabled(false);
    };
    backend.advanceMs(1000);
    EXPECT_TRUE(ticks.empty());
    t->setEnabled(true);
    backend.advanceMs(10000);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@1500", "2@2000", "3@5000"}));
    EXPECT_FALSE(t->scheduled());
}

TEST_F(TimerTest, AnErrorInATickIsReportedAndTheTimerKeepsRunning) {
    auto* t = form.create<Timer>("tmrFail");
    t->setInterval(100);
    t->onTimer = [&](Timer&) {
        ticks.push_back("tick");
        throw Error("制卡失败");
    };
    // Ticks fall at 100 and 200; each throw shows a message box because the fixture clears
    // onException.
    backend.advanceMs(250);
    EXPECT_EQ(ticks.size(), 2u);
    ASSERT_EQ(backend.messageBoxes().size(), 2u);
    EXPECT_EQ(backend.messageBoxes()[0].request.text, "制卡失败");
}

TEST_F(TimerTest, AFreedTimerNeverFiresAndProcessingEventsRunsDueTimers) {
    auto* t = form.create<Timer>("tmrGone");
    t->setInterval(100);
    t->onTimer = [&](Timer&) { ticks.push_back("gone"); };
    form.destroyChild(*t);
    auto* kept = form.create<Timer>("tmrKept");
    kept->setInterval(100);
    kept->onTimer = [&](Timer&) { ticks.push_back("kept"); };
    // This moves only the clock, so the kept tick comes from processPendingEvents.
    backend.clock().advanceMs(100);  // time passes without the backend stepping
    backend.processPendingEvents();
    EXPECT_EQ(ticks, (std::vector<std::string>{"kept"}));
    // The destroyed timer no longer counts as scheduled.
    EXPECT_EQ(backend.timers().scheduledCount(), 1u);
}

}  // namespace
}  // namespace ks::ui::test
