// A compilation whose host answers as the last one's did is that compilation
// again; one whose host changed anything it read is compiled afresh.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files_host.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel {
namespace {

// Checks when a compilation may be reused, by compiling with a host whose answers can be altered
// between runs. Each case compiles twice unchanged, then alters one input and compiles again,
// comparing page digests for the result and the memo generation for whether work was done. A last
// compile after eviction confirms that the changed result does not depend on what was cached. A
// second test counts layout passes when a stateful callable is supplied. Both DejaVu faces must
// exist at the fixed paths, as a face that fails to load throws.
Font face_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), 0);
    if (!font) throw std::runtime_error(path + " did not load");
    return *font;
}

const Font& regular() {
    // Loaded once and shared, so every host starts from the same face and cases differ only by
    // what they change.
    static const Font face = face_of("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return face;
}
const Font& bold() {
    static const Font face = face_of("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    return face;
}

// Project files, a date and one face, each of which a test may change
// between compilations (never during one). The book always describes the
// regular face, so that a changed face is seen only by asking for it.
class ChangingHost final : public CompileHost {
  public:
    explicit ChangingHost(std::map<std::string, std::string> files)
        : files_(std::move(files)), face_(regular()) {
        // This single entry has index 0, the only index that font() answers.
        font_book_push(book_, regular().description());
    }
    void set_file(const std::string& path, const std::string& text) { files_.set_file(path, text); }
    void set_today(HostDate date) { today_ = date; }
    void set_face(Font face) { face_ = std::move(face); }

    const StandardLibrary& library() const override { return files_.library(); }
    FileId main_file() const override { return files_.main_file(); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        return files_.source(id);
    }
    FileLoadResult<Bytes> file(FileId id) const override { return files_.file(id); }
    // The offset is ignored: the date is whatever the test last set, which keeps results
    // independent of the clock.
    std::optional<HostDate> today(std::optional<int64_t>) const override { return today_; }
    const FontBook& font_book() const override { return book_; }
    std::optional<Font> font(std::size_t index) const override {
        if (index != 0) return std::nullopt;
        return face_;
    }

  private:
    source_test::FilesHost files_;
    HostDate today_{2024, 5, 17};
    FontBook book_;
    Font face_;
};

// The pages as laid out, for comparing two compilations.
Hash128 pages_digest(const WithWarnings<LaidOutDocument>& result) {
    Hasher128 h;
    EXPECT_TRUE(result.output.has_value());
    // A failed compilation yields the digest of no input. Two failures would therefore compare
    // equal, but the expectation above has already failed the test.
    if (!result.output) return h.finish128();
    // Writing the page count first keeps documents with different numbers of pages from feeding
    // the hasher the same sequence. Only the frames follow, so a difference elsewhere in the pages
    // goes unnoticed.
    h.write_length_prefix(result.output->pages.size());
    for (const DocumentPage& page : result.output->pages) hash(h, page.frame);
    return h.finish128();
}

std::string svg_square(int size) {
    const std::string n = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n +
           "\"><rect width=\"" + n + "\" height=\"" + n + "\" fill=\"red\"/></svg>";
}

TEST(KeptCompile, AChangedInputOfTheHostIsSeenAndTheSameInputsAreNotCompiledAgain) {
    using memo_detail::current_generation;
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::function<void(ChangingHost&)> change;
    };
    // Each change has to alter the laid-out pages, not just the input, because the test requires a
    // different digest afterwards. That is why the text changes length, the square grows from 10
    // to 20 and the face turns bold. Each case covers a different question that a compilation asks
    // its host.
    const std::vector<Case> cases = {
        {"a file read",
         {{"/main.qrl", "Read: #read(\"data.txt\")"}, {"/data.txt", "one"}},
         [](ChangingHost& host) { host.set_file("/data.txt", "two words"); }},
        {"an imported module",
         {{"/main.qrl", "#import \"part.qrl\": word\nThe #word."},
          {"/part.qrl", "#let word = [a]"}},
         [](ChangingHost& host) { host.set_file("/part.qrl", "#let word = [longer]"); }},
        {"an image",
         {{"/main.qrl", "#image(\"dot.svg\")"}, {"/dot.svg", svg_square(10)}},
         [](ChangingHost& host) { host.set_file("/dot.svg", svg_square(20)); }},
        {"the date",
         {{"/main.qrl", "#datetime.today().display()"}},
         [](ChangingHost& host) {
             host.set_today(HostDate{2025, 1, 2});
         }},
        {"a face",
         {{"/main.qrl", "#set text(font: \"DejaVu Sans\")\nSome words."}},
         [](ChangingHost& host) { host.set_face(bold()); }},
    };
    for (const Case& c : cases) {
        // A fresh host per case, while the memo caches and their generation outlive it; the test
        // therefore compares generations relative to a reading and never to a fixed number.
        ChangingHost host(c.files);
        const Hash128 first = pages_digest(compile(host));
        // The same answers: the kept compilation, without an eviction step.
        const uint64_t generation = current_generation();
        EXPECT_EQ(pages_digest(compile(host)), first) << c.what;
        EXPECT_EQ(current_generation(), generation) << c.what;

        c.change(host);
        const Hash128 changed = pages_digest(compile(host));
        EXPECT_EQ(current_generation(), generation + 1) << c.what;
        EXPECT_NE(changed, first) << c.what;
        // Evicting comes after the generation checks so that it cannot disturb them. The compile
        // that follows has to reproduce the changed digest without the cached results.
        evict_memo_caches(0);
        evict_memo_caches(0);
        EXPECT_EQ(pages_digest(compile(host)), changed) << c.what << ", against a cold compile";
    }
}

// A pass that is no plain function may carry state of its own: its
// compilations are never kept.
TEST(KeptCompile, APassWithStateOfItsOwnRunsEveryTime) {
    source_test::FilesHost host(std::map<std::string, std::string>{{"/main.qrl", "Hello"}});
    int passes = 0;
    // The lambda captures the counter by reference, so the wrapped callable is not a plain
    // function, and the counter must outlive it.
    const LayoutDocumentFn counting = [&](PassContext& engine, const Content& content,
                                          StyleChain styles) {
        ++passes;
        return layout_document(engine, content, styles);
    };
    ASSERT_TRUE(compile(host, counting).output.has_value());
    // One compilation may run the layout pass more than once, so the first count is taken as the
    // unit. Equal inputs must then double it; a kept compilation would leave the count at `once`.
    const int once = passes;
    ASSERT_TRUE(compile(host, counting).output.has_value());
    EXPECT_EQ(passes, 2 * once);
}

}  // namespace
}  // namespace quorel
