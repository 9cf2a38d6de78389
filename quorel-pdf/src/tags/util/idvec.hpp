#pragma once
// Append-only vectors addressed by typed 32-bit ids. The tagger's records
// name each other by these ids instead of references, so the group tree has
// no ownership cycles and contexts and groups can point at each other. Each
// vector has its own id type: an id of one vector does not compile where
// another's is asked for.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "quorel/utils/internal_error.hpp"

namespace quorel::pdf::tags {

// One distinct id type per `Name`.
template <class Name>
struct Id32 {
    uint32_t value = 0;

    static constexpr Id32 from_index(std::size_t index) { return {static_cast<uint32_t>(index)}; }
    constexpr std::size_t index() const { return value; }
    friend constexpr bool operator==(Id32, Id32) = default;
    friend constexpr auto operator<=>(Id32, Id32) = default;
};

using GroupId = Id32<struct GroupIdName>;
using TagId = Id32<struct TagIdName>;
using TableIdx = Id32<struct TableIdxName>;
using GridIdx = Id32<struct GridIdxName>;
using FigureIdx = Id32<struct FigureIdxName>;
using ListIdx = Id32<struct ListIdxName>;
using OutlineIdx = Id32<struct OutlineIdxName>;
using BBoxIdx = Id32<struct BBoxIdxName>;
using TextPieceIdx = Id32<struct TextPieceIdxName>;

// Held by a thread that reads a vector's items while another appends to it
// (see IdVec::share): the appending thread moves the items to a larger
// buffer only while it holds the lock.
class GrowthLock {
  public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

  protected:
    ~GrowthLock() = default;
};

template <class T, class Id>
class IdVec {
  public:
    // The all-ones value stays free, so records can use it for "none".
    static constexpr std::size_t kMaxItems = std::numeric_limits<uint32_t>::max();

    IdVec() = default;
    // A copy, or the vector moved into, is shared with no reader.
    IdVec(const IdVec& other) : items_(other.items_), count_(other.items_.size()) {}
    IdVec(IdVec&& other) noexcept : items_(std::move(other.items_)), count_(items_.size()) {
        other.count_.store(0, std::memory_order_relaxed);
    }
    IdVec& operator=(const IdVec& other) {
        items_ = other.items_;
        count_.store(items_.size(), std::memory_order_relaxed);
        return *this;
    }
    IdVec& operator=(IdVec&& other) noexcept {
        items_ = std::move(other.items_);
        count_.store(items_.size(), std::memory_order_relaxed);
        other.count_.store(0, std::memory_order_relaxed);
        return *this;
    }

    Id push(T item) {
        if (items_.size() >= kMaxItems) throw_internal_error("tag id vector is full");
        if (growth_ && items_.size() == items_.capacity()) [[unlikely]] {
            growth_->lock();
            try {
                items_.push_back(std::move(item));
            } catch (...) {
                growth_->unlock();
                throw;
            }
            growth_->unlock();
        } else {
            items_.push_back(std::move(item));
        }
        return appended();
    }
    // Made in place: a group's kind is moved once, not for each hand-over.
    template <class... Args>
    Id emplace(Args&&... args) {
        if (items_.size() >= kMaxItems) throw_internal_error("tag id vector is full");
        if (growth_ && items_.size() == items_.capacity()) [[unlikely]] {
            growth_->lock();
            try {
                items_.emplace_back(std::forward<Args>(args)...);
            } catch (...) {
                growth_->unlock();
                throw;
            }
            growth_->unlock();
        } else {
            items_.emplace_back(std::forward<Args>(args)...);
        }
        return appended();
    }
    // Reads the count, not the vector's end, which an appending thread may
    // be moving.
    const T& get(Id id) const {
        if (id.index() >= count_.load(std::memory_order_relaxed))
            throw_internal_error("tag id outside its vector");
        return items_.data()[id.index()];
    }
    T& get_mut(Id id) {
        if (id.index() >= count_.load(std::memory_order_relaxed))
            throw_internal_error("tag id outside its vector");
        return items_.data()[id.index()];
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The items in id order; item i has the id `Id::from_index(i)`.
    std::span<const T> items() const { return items_; }
    std::span<T> items_mut() { return items_; }
    void reserve(std::size_t n) {
        if (growth_) growth_->lock();
        items_.reserve(n);
        if (growth_) growth_->unlock();
    }
    // From now on, while another thread reads the items that exist (by
    // `get` and `get_mut` alone) holding `lock`, this one may append; none
    // to stop sharing.
    void share(GrowthLock* lock) { growth_ = lock; }

  private:
    Id appended() {
        const std::size_t n = items_.size();
        count_.store(n, std::memory_order_relaxed);
        return Id::from_index(n - 1);
    }

    std::vector<T> items_;
    std::atomic<std::size_t> count_{0};  // items_.size(), as readers see it
    GrowthLock* growth_ = nullptr;
};

}  // namespace quorel::pdf::tags
