#pragma once
// One face of the process font set: where it lives and, once asked for, the
// parsed face. A face is parsed on first use and then kept for the life of
// the process; a face that fails to load stays absent, even if its file
// comes back later.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "quorel/text/font/font.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel::kit {

class LazyFontSlot {
  public:
    // A face still to be loaded from face `index` of the file at `path`.
    LazyFontSlot(std::optional<std::filesystem::path> path, uint32_t index);
    // Face `index` of bytes the program holds (a built-in face, which has no
    // file), whose content hash is known.
    LazyFontSlot(Bytes data, uint32_t index, Hash128 data_hash);
    LazyFontSlot(LazyFontSlot&&) noexcept;
    LazyFontSlot& operator=(LazyFontSlot&&) noexcept;
    ~LazyFontSlot();

    const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
    uint32_t index() const noexcept { return index_; }

    // The face, loading it on the first call. Callers arriving during the
    // load wait for it and take its result. Throws `InternalError` for a
    // slot that has neither a face nor a file.
    std::optional<Font> get() const;

  private:
    struct Cell;
    std::optional<std::filesystem::path> path_;
    std::optional<Bytes> data_;
    Hash128 data_hash_;
    uint32_t index_ = 0;
    std::unique_ptr<Cell> cell_;
};

// How many times slots have read a font file in this process (for tests).
uint64_t lazy_font_slot_file_reads() noexcept;

}  // namespace quorel::kit
