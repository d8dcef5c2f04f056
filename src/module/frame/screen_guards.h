#pragma once
// Scope guards of the screens: what a screen turns off while it works is turned
// back on however the work ends.
//   THeldUpdates      the tables' controls (grids, property grids) hold their
//                     updates; they repaint once when the guard goes
//   TControlsDisabled controls are disabled while working and get their own
//                     enabled state back
//   TFlagRaised       a screen's "busy" flag is true while working
//   TWaitShown        the host's wait text shows while working
// (The module opens no transaction of its own: a procedure runs in one, and
// the core data module rolls back what a failed statement left open.)
#include <initializer_list>
#include <utility>
#include <vector>

#include "memtable/mem_table.h"
#include "ui/control.h"

namespace ksc {

class THeldUpdates {
public:
    explicit THeldUpdates(std::initializer_list<ks::MemTable*> tables) : tables_(tables) {
        for (ks::MemTable* t : tables_) t->disableControls();
    }
    explicit THeldUpdates(ks::MemTable& table) : THeldUpdates({&table}) {}
    ~THeldUpdates() {
        for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) (*it)->enableControls();
    }
    THeldUpdates(const THeldUpdates&) = delete;
    THeldUpdates& operator=(const THeldUpdates&) = delete;

private:
    std::vector<ks::MemTable*> tables_;
};

class TControlsDisabled {
public:
    explicit TControlsDisabled(std::initializer_list<ks::ui::Control*> controls) {
        for (ks::ui::Control* c : controls) {
            if (!c) continue;
            saved_.emplace_back(c, c->enabled());
            c->setEnabled(false);
        }
    }
    ~TControlsDisabled() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) it->first->setEnabled(it->second);
    }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    std::vector<std::pair<ks::ui::Control*, bool>> saved_;
};

class TFlagRaised {
public:
    explicit TFlagRaised(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagRaised() { flag_ = false; }
    TFlagRaised(const TFlagRaised&) = delete;
    TFlagRaised& operator=(const TFlagRaised&) = delete;

private:
    bool& flag_;
};

class TWaitShown {
public:
    explicit TWaitShown(const char* text);
    ~TWaitShown();
    TWaitShown(const TWaitShown&) = delete;
    TWaitShown& operator=(const TWaitShown&) = delete;
};

}  // namespace ksc
