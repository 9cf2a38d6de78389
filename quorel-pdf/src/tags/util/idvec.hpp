#pragma once
// Append-only vectors addressed by typed 32-bit ids. The tagger's records
// name each other by these ids instead of references, so the group tree has
// no ownership cycles and contexts and groups can point at each other. Each
// vector has its own id type: an id of one vector does not compile where
// another's is asked for.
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

template <class T, class Id>
class IdVec {
  public:
    // The all-ones value stays free, so records can use it for "none".
    static constexpr std::size_t kMaxItems = std::numeric_limits<uint32_t>::max();

    Id push(T item) {
        if (items_.size() >= kMaxItems) throw_internal_error("tag id vector is full");
        items_.push_back(std::move(item));
        return Id::from_index(items_.size() - 1);
    }
    // Made in place: a group's kind is moved once, not for each hand-over.
    template <class... Args>
    Id emplace(Args&&... args) {
        if (items_.size() >= kMaxItems) throw_internal_error("tag id vector is full");
        items_.emplace_back(std::forward<Args>(args)...);
        return Id::from_index(items_.size() - 1);
    }
    const T& get(Id id) const {
        if (id.index() >= items_.size()) throw_internal_error("tag id outside its vector");
        return items_[id.index()];
    }
    T& get_mut(Id id) {
        if (id.index() >= items_.size()) throw_internal_error("tag id outside its vector");
        return items_[id.index()];
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The items in id order; item i has the id `Id::from_index(i)`.
    std::span<const T> items() const { return items_; }
    std::span<T> items_mut() { return items_; }
    void reserve(std::size_t n) { items_.reserve(n); }

  private:
    std::vector<T> items_;
};

}  // namespace quorel::pdf::tags
