/*
 * Loads a font face on first request and hands out the stored result afterwards. `get()` checks a
 * flag without locking, takes the cell's mutex only while the face is not settled, and then parses
 * either bytes held in memory or a file read whole.
 */
#include "quorel/kit/lazy_font_slot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/font_with_known_hash.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::kit {

namespace {

std::atomic<uint64_t> file_reads{0};

// The whole file, or none when it cannot be opened or read.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    file_reads.fetch_add(1, std::memory_order_relaxed);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    struct stat info {};
    // The size only guides the reservation; reading goes on until end of file, so a wrong size
    // costs at most a reallocation.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(std::size_t(info.st_size));
    uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// A once-cell: `done` is set, with release order, after `font` is final.
struct LazyFontSlot::Cell {
    // A mutex and an atomic cannot be moved, so a slot holds its cell by pointer and can itself
    // move within a vector.
    std::mutex lock;
    std::atomic<bool> done{false};
    std::optional<Font> font;
};

LazyFontSlot::LazyFontSlot(std::optional<std::filesystem::path> path, uint32_t index)
    : path_(std::move(path)), index_(index), cell_(std::make_unique<Cell>()) {}

LazyFontSlot::LazyFontSlot(Bytes data, uint32_t index, Hash128 data_hash)
    : data_(std::move(data)),
      data_hash_(data_hash),
      index_(index),
      cell_(std::make_unique<Cell>()) {}

// The cell moves along, so `get()` must not be called on a moved-from slot.
LazyFontSlot::LazyFontSlot(LazyFontSlot&&) noexcept = default;
LazyFontSlot& LazyFontSlot::operator=(LazyFontSlot&&) noexcept = default;
LazyFontSlot::~LazyFontSlot() = default;

std::optional<Font> LazyFontSlot::get() const {
    Cell& cell = *cell_;
    if (cell.done.load(std::memory_order_acquire)) return cell.font;
    std::lock_guard guard(cell.lock);
    // Another caller may have finished while this one waited; the mutex already orders the
    // accesses, so a relaxed load is enough.
    if (cell.done.load(std::memory_order_relaxed)) return cell.font;

    TimingScope scope("load font");
    if (data_) {
        cell.font = load_font_face_with_hash(*data_, index_, data_hash_);
        cell.done.store(true, std::memory_order_release);
        return cell.font;
    }
    if (!path_) throw InternalError("`path` is not `None` if `font` is uninitialized");
    if (auto bytes = read_file(*path_))
        cell.font = load_font_face(bytes_from_vector(std::move(*bytes)), index_);
    // Also reached with an empty `font` after a failed read, which makes that failure permanent.
    // An exception before this point leaves the flag unset, so a later call tries again.
    cell.done.store(true, std::memory_order_release);
    return cell.font;
}

uint64_t lazy_font_slot_file_reads() noexcept {
    return file_reads.load(std::memory_order_relaxed);
}

}  // namespace quorel::kit
