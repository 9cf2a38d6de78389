#pragma once
// Documents compiled with a real font, for the tagging tests that look at
// the text the pages carry.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_test_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/font_book.hpp"

namespace quorel::pdf::test {

// The stand-in host's sources with DejaVu Sans, so that text is shaped.
class FontedHost final : public CompileHost {
  public:
    explicit FontedHost(const std::string& source,
                        const StandardLibrary& library = default_library())
        : inner_(source, "main.qrl", library) {
        // The stream is not checked here: a file that cannot be opened leaves `bytes` empty for
        // the loader.
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::optional<Font> face = load_font_face(bytes_from_vector(std::move(bytes)), 0);
        if (!face) throw std::runtime_error("DejaVu Sans did not load");
        font_ = *face;
        font_book_push(book_, font_->description());
    }
    const StandardLibrary& library() const override { return inner_.library(); }
    FileId main_file() const override { return inner_.main_file(); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        return inner_.source(id);
    }
    FileLoadResult<Bytes> file(FileId id) const override { return inner_.file(id); }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
    const FontBook& font_book() const override { return book_; }
    std::optional<Font> font(std::size_t index) const override {
        // The book gets a single push, so index 0 is the only one with a font behind it.
        if (index != 0) return std::nullopt;
        return font_;
    }

  private:
    eval::StandInHost inner_;
    FontBook book_;
    std::optional<Font> font_;
};

struct Compiled {
    explicit Compiled(const std::string& source, const StandardLibrary& library = default_library())
        : host(source, library), result(compile(host)) {}
    bool ok() const { return result.output.has_value(); }
    std::string first_error() const {
        return ok() ? std::string() : result.output.error().front().message.str();
    }
    // Requires `ok()`, since the result is dereferenced unchecked.
    const LaidOutDocument& document() const { return *result.output; }
    // Must stay declared before `result`: members are initialized in declaration order, and
    // `compile` reads the host.
    FontedHost host;
    WithWarnings<LaidOutDocument> result;
};

}  // namespace quorel::pdf::test
