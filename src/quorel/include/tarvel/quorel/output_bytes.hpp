#pragma once
// The bytes of an export (a PDF file, or SVG text as UTF-8), shared: the
// compiler keeps the last files it made and gives the same file again
// without copying its megabytes.

#include "quorel/utils/rc.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tarvel {

class OutputBytes {
  public:
    OutputBytes() = default;
    // Not explicit: a reply made of fresh bytes reads as before.
    OutputBytes(std::vector<std::uint8_t> bytes)
        : bytes_(quorel::make_rc<std::vector<std::uint8_t>>(std::move(bytes))) {}

    const std::uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    std::span<const std::uint8_t> view() const { return {data(), size()}; }

    // The bytes as a vector of their own: moved out when nothing else holds
    // them, else copied.
    std::vector<std::uint8_t> take() && {
        if (!bytes_) return {};
        std::vector<std::uint8_t> out = std::move(bytes_.make_mut());
        bytes_ = {};
        return out;
    }

    // True when no other handle shares the bytes: then nothing else reads them.
    bool unique() const { return bytes_.is_unique(); }

    friend bool operator==(const OutputBytes& a, const OutputBytes& b) {
        const auto x = a.view(), y = b.view();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }

  private:
    quorel::Rc<std::vector<std::uint8_t>> bytes_;
};

}  // namespace tarvel
