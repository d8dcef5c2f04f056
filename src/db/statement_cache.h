#pragma once
// Prepared statements of one engine connection kept for the next use of the
// same text, on either engine: the least recently used one is let go when
// more than `capacity` are kept. A statement is taken out while it runs (a
// second use of the same text meanwhile prepares its own) and given back
// when done; one that cannot be used again (its last run failed) is let go
// instead, so a failure never carries over to the next run.
// Keys tell outside text (command texts of the module) from the process's
// own (keyOf): an engine may judge a text when it is prepared, so the two
// never share one. Only a text of exactly one statement is kept.
//
// Traits says what a statement is and how it is let go:
//   using Handle = ...;                  // cheap to move; Handle{} is none
//   bool rearm(Handle&);                 // ready for the next run? (else let go)
//   void release(Handle&);               // lets it go (finalize, DEALLOCATE)
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ks {

template <typename Traits>
class StatementCacheOf {
public:
    using Handle = typename Traits::Handle;

    explicit StatementCacheOf(std::size_t capacity = 64, Traits traits = {})
        : traits_(std::move(traits)), capacity_(capacity) {}
    StatementCacheOf(const StatementCacheOf&) = delete;
    StatementCacheOf& operator=(const StatementCacheOf&) = delete;
    ~StatementCacheOf() { clear(); }

    static std::string keyOf(std::string_view sql, bool outsideText) {
        std::string key;
        key.reserve(sql.size() + 1);
        key += outsideText ? 'o' : 'i';
        key.append(sql);
        return key;
    }

    // The kept statement of this key, now the caller's; Handle{} when none is kept.
    Handle take(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return Handle{};
        Handle h = std::move(it->second->second);
        lru_.erase(it->second);
        index_.erase(it);
        ++hits_;
        return h;
    }

    // Keeps a statement the caller is done with (lets it go when it cannot be
    // reused, or a statement of the same key is kept already).
    void give(std::string key, Handle h) {
        std::lock_guard lock(mutex_);
        if (!traits_.rearm(h) || capacity_ == 0 || index_.count(key)) {
            traits_.release(h);
            return;
        }
        lru_.emplace_front(std::move(key), std::move(h));
        index_.emplace(lru_.front().first, lru_.begin());
        while (lru_.size() > capacity_) {
            index_.erase(lru_.back().first);
            traits_.release(lru_.back().second);
            lru_.pop_back();
        }
    }

    // Lets every kept statement go.
    void clear() {
        std::lock_guard lock(mutex_);
        for (auto& e : lru_) traits_.release(e.second);
        lru_.clear();
        index_.clear();
    }
    // Takes every kept statement out, for the caller to let go (all at once)
    // or to forget (the engine lost them already: a connection made anew).
    std::vector<Handle> takeAll() {
        std::lock_guard lock(mutex_);
        std::vector<Handle> out;
        out.reserve(lru_.size());
        for (auto& e : lru_) out.push_back(std::move(e.second));
        lru_.clear();
        index_.clear();
        return out;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return index_.size();
    }
    std::size_t capacity() const { return capacity_; }
    // How many take() calls found a statement (for tests and benchmarks).
    std::size_t hits() const { return hits_; }

private:
    using Entry = std::pair<std::string, Handle>;
    Traits traits_;
    mutable std::mutex mutex_;  // an engine handle may be shared by threads
    std::size_t capacity_;
    std::size_t hits_ = 0;
    std::list<Entry> lru_;  // most recently given back first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace ks
