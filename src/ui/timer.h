#pragma once
// Timers on an injectable clock. The backend owns one TimerService; the headless
// backend drives it from a virtual clock that tests advance, a real backend from
// the system clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/component.h"

namespace ks::ui {

class Timer;

class TimerService {
public:
    explicit TimerService(const Clock& clock) : clock_(&clock) {}
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;
    ~TimerService();  // the timers still scheduled stop for good

    const Clock& clock() const { return *clock_; }
    // When the earliest scheduled timer is due; none when nothing is scheduled.
    std::optional<DateTime> nextDue() const;
    // Fires every timer due at clock().now(), earliest first, each once. A tick
    // reschedules its timer one interval after now before the handler runs; an
    // error escaping a handler goes to Application::handleException.
    void runDue();
    std::size_t scheduledCount() const { return entries_.size(); }

private:
    friend class Timer;
    void schedule(Timer& timer);
    void unschedule(Timer& timer);

    struct Entry {
        Timer* timer;
        DateTime due;
        std::uint64_t order;  // ties at the same time fire in scheduling order
    };
    const Clock* clock_;
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
};

// Fires onTimer every interval (milliseconds) while enabled. Changing the interval
// or enabling restarts the count from now. A timer runs on the current backend's
// service; one made while no backend is installed waits for its next setting, and
// a setting that starts it without a backend is a ks::Error.
class Timer : public Component {
public:
    Timer(Component* owner, std::string name);
    ~Timer() override;

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool scheduled() const { return service_ != nullptr; }

    std::function<void(Timer&)> onTimer;

private:
    friend class TimerService;
    void restart();
    void fire();

    int interval_ = 1000;
    bool enabled_ = true;
    TimerService* service_ = nullptr;
};

}  // namespace ks::ui
