#pragma once
// The handle table every host-side library keeps of its open ports, connections, devices or
// reader instances, and the event handlers callers register on a handle.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/zvhost_common.h"

namespace zv::hostlib {

// Callbacks registered on one handle.
class EventHandlers {
  public:
    void Add(ZvHostEventCallback callback, void* user) { entries_.push_back({callback, user}); }
    // Every registration of callback.
    void Remove(ZvHostEventCallback callback) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const Entry& e) { return e.callback == callback; }),
                       entries_.end());
    }
    void Notify(int handle, int event) const {
        for (const auto& e : entries_) e.callback(handle, event, e.user);
    }

  private:
    struct Entry {
        ZvHostEventCallback callback;
        void* user;
    };
    std::vector<Entry> entries_;
};

// Items by handle. T has `int handle`, `std::mutex io` (one exchange at a time) and
// `EventHandlers handlers`. Handles are kindBit | index, index 1..maxIndex in turn, never one
// that is in use; the caller keeps the number of items well below maxIndex.
template <typename T>
class HandleTable {
  public:
    using Items = std::map<int, std::shared_ptr<T>>;

    HandleTable(int kindBit, int maxIndex) : kindBit_(kindBit), maxIndex_(maxIndex) {}

    std::shared_ptr<T> Find(int handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : it->second;
    }

    // Takes the handle out of the table; false for an unknown handle.
    bool Remove(int handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.erase(handle) > 0;
    }

    // The handle after previousHandle in ascending order, 0 after the last.
    int After(int previousHandle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.upper_bound(previousHandle < 0 ? 0 : previousHandle);
        return it == items_.end() ? 0 : it->first;
    }

    // The first handle whose item matches, 0 when none does.
    template <typename Match>
    int FindHandle(Match&& match) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return FindHandleLocked(match);
    }

    // For a check and an insertion under one hold of the table's lock.
    std::mutex& Mutex() const { return mutex_; }
    const Items& ItemsLocked() const { return items_; }
    template <typename Match>
    int FindHandleLocked(Match&& match) const {
        for (const auto& [handle, item] : items_)
            if (match(*item)) return handle;
        return 0;
    }
    // Stores item under a free handle, which it also gets in item->handle; returns the handle.
    int AddLocked(std::shared_ptr<T> item) {
        int index = next_;
        while (items_.count(kindBit_ | index)) index = Following(index);
        next_ = Following(index);
        item->handle = kindBit_ | index;
        items_[item->handle] = std::move(item);
        return kindBit_ | index;
    }

    bool AddHandler(int handle, ZvHostEventCallback callback, void* user) {
        auto item = Find(handle);
        if (!item) return false;
        std::lock_guard<std::mutex> io(item->io);
        item->handlers.Add(callback, user);
        return true;
    }
    bool RemoveHandler(int handle, ZvHostEventCallback callback) {
        auto item = Find(handle);
        if (!item) return false;
        std::lock_guard<std::mutex> io(item->io);
        item->handlers.Remove(callback);
        return true;
    }

    // Takes the handle out of the table, runs close(item) under the item's lock and then
    // tells its handlers `event`, outside every lock so a handler may call the library.
    // False for an unknown handle.
    template <typename CloseItem>
    bool Close(int handle, int event, CloseItem&& close) {
        std::shared_ptr<T> item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = items_.find(handle);
            if (it == items_.end()) return false;
            item = it->second;
            items_.erase(it);
        }
        EventHandlers handlers;
        {
            std::lock_guard<std::mutex> io(item->io);
            close(*item);
            handlers = item->handlers;
        }
        handlers.Notify(handle, event);
        return true;
    }

  private:
    int Following(int index) const { return index >= maxIndex_ ? 1 : index + 1; }

    mutable std::mutex mutex_;
    Items items_;
    const int kindBit_;
    const int maxIndex_;
    int next_ = 1;
};

}  // namespace zv::hostlib
