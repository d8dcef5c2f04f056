#pragma once
// Scope guards of the screens: what a screen turns off while it works is turned
// back on however the work ends.
//   THeldUpdates      the tables' controls (grids, property grids) hold their
//                     updates; they repaint once when the guard goes
//   TControlsDisabled controls are disabled while working and get their own
//                     enabled state back
//   TTransactionOpen  a connection's transaction: committed by Commit(), rolled
//                     back when the guard goes without it
#include <initializer_list>
#include <utility>
#include <vector>

#include "db/connection.h"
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

class TTransactionOpen {
public:
    explicit TTransactionOpen(ks::Connection& connection) : connection_(connection) { connection_.beginTrans(); }
    ~TTransactionOpen() {
        if (open_) {
            try {
                connection_.rollbackTrans();
            } catch (...) {
                // The failure that ends the scope is the one to report.
            }
        }
    }
    void Commit() {
        connection_.commitTrans();
        open_ = false;
    }
    TTransactionOpen(const TTransactionOpen&) = delete;
    TTransactionOpen& operator=(const TTransactionOpen&) = delete;

private:
    ks::Connection& connection_;
    bool open_ = true;
};

}  // namespace ksc
