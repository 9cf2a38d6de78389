/*
 * Keeps, behind one mutex, the elements of the last finished document and a byte buffer that one
 * caller leaves for another. Elements are handed out as shared pointers to const, so a reader goes
 * on using what last gave it after keep has put newer ones in place.
 */
#include <mutex>
#include <utility>

#include "kept_structure.hpp"

namespace pdfw {

struct KeptStructure::State {
    mutable std::mutex lock;
    std::shared_ptr<const Elements> last;
    std::vector<std::uint8_t> file;
};

KeptStructure::KeptStructure() : s_(std::make_unique<State>()) {}
KeptStructure::~KeptStructure() = default;

std::shared_ptr<const KeptStructure::Elements> KeptStructure::last() const {
    std::lock_guard hold(s_->lock);
    return s_->last;
}

void KeptStructure::keep(std::shared_ptr<const Elements> elements) {
    // Declared before the guard and so destroyed after it.
    std::shared_ptr<const Elements> old;
    std::lock_guard hold(s_->lock);
    old = std::move(s_->last);  // freed once the lock is let go
    s_->last = std::move(elements);
}

void KeptStructure::give_file(std::vector<std::uint8_t> bytes) {
    std::lock_guard hold(s_->lock);
    s_->file.swap(bytes);  // the one given before is freed once the lock is let go
}

std::vector<std::uint8_t> KeptStructure::take_file() {
    std::lock_guard hold(s_->lock);
    // Leaves an empty buffer, so a second take without a give between returns nothing.
    return std::exchange(s_->file, {});
}

std::size_t KeptStructure::reused() const {
    std::lock_guard hold(s_->lock);
    return s_->last ? s_->last->reused : 0;
}

std::size_t KeptStructure::written() const {
    std::lock_guard hold(s_->lock);
    return s_->last ? s_->last->written : 0;
}

KeptStructure::Taken KeptStructure::taken() const {
    std::lock_guard hold(s_->lock);
    if (!s_->last) return {};
    return {s_->last->annotations_reused, s_->last->pages_reused, s_->last->outline_reused};
}

std::uint64_t element_settings(const Settings& s) {
    // Each setting has bits of its own: version from 0, validator from 8, single flags from 16. Of
    // the CMYK profile only its presence counts.
    return std::uint64_t(s.version) | std::uint64_t(s.validator) << 8 |
           std::uint64_t(s.tagged) << 16 | std::uint64_t(s.compress) << 17 |
           std::uint64_t(s.device_independent_color) << 18 | std::uint64_t(s.xmp) << 19 |
           std::uint64_t(s.ascii_only) << 20 | std::uint64_t(bool(s.cmyk_profile)) << 21;
}

}  // namespace pdfw
