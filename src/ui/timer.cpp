/*
 * Keeps component timers on a TimerService, which holds one entry per scheduled timer with its due
 * time and an order number. Each Timer setting goes through restart, which either unschedules the
 * timer or asks its service, or the current backend's, to schedule it one interval from now.
 * runDue fires the due entries, each rescheduled before its handler runs. The timer's service_
 * pointer links the two sides: schedule sets it, while unschedule and the service's destructor
 * clear it.
 */
#include "ui/timer.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/backend.h"

namespace ks::ui {

TimerService::~TimerService() {
    // Clearing the back pointer stops a timer that outlives the service from unscheduling itself
    // through the freed service later.
    for (Entry& e : entries_) e.timer->service_ = nullptr;
}

std::optional<DateTime> TimerService::nextDue() const {
    std::optional<DateTime> best;
    for (const Entry& e : entries_)
        if (!best || e.due < *best) best = e.due;
    return best;
}

void TimerService::schedule(Timer& timer) {
    DateTime due = clock_->now().addMs(timer.interval_);
    for (Entry& e : entries_)
        if (e.timer == &timer) {
            e.due = due;
            e.order = nextOrder_++;
            return;
        }
    entries_.push_back({&timer, due, nextOrder_++});
    timer.service_ = this;
}

void TimerService::unschedule(Timer& timer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.timer == &timer; }),
                   entries_.end());
    timer.service_ = nullptr;
}

void TimerService::runDue() {
    const DateTime now = clock_->now();
    // Handlers run from a copy of the due entries, so a handler that schedules or unschedules
    // timers does not disturb this loop.
    std::vector<Entry> due;
    for (const Entry& e : entries_)
        if (e.due <= now) due.push_back(e);
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (const Entry& d : due) {
        // A handler that ran before may have stopped, restarted or freed this timer.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.timer == d.timer && e.order == d.order; });
        if (it == entries_.end()) continue;
        // Setting the new due time before fire lets a handler that stops or restarts the timer
        // override it.
        it->due = now.addMs(d.timer->interval_);
        it->order = nextOrder_++;
        d.timer->fire();
    }
}

Timer::Timer(Component* owner, std::string name) : Component(owner, std::move(name)) {
    // A timer made before a backend is installed starts with its first setting.
    if (Backend::currentOrNull()) restart();
}

Timer::~Timer() {
    if (service_) service_->unschedule(*this);
}

void Timer::setInterval(int ms) {
    // Negative intervals are clamped to 0, which restart treats as stopped.
    if (ms < 0) ms = 0;
    if (ms == interval_) return;
    interval_ = ms;
    changed("interval");
    restart();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    changed(prop::Enabled);
    restart();
}

void Timer::restart() {
    if (!enabled_ || interval_ <= 0) {
        if (service_) service_->unschedule(*this);
        return;
    }
    TimerService* service = service_ ? service_ : &Backend::current().timers();
    service->schedule(*this);
}

void Timer::fire() {
    if (onTimer) application().run([this] { onTimer(*this); });
}

}  // namespace ks::ui
