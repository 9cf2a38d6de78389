/*
 * These tests check the order, contents and lazy loading of the font lists that a scanner and the
 * embedded faces produce. Most build a temporary directory tree from known built-in faces, run a
 * search over it, and compare the slots' paths, indices and loaded faces with what was written. A
 * search puts faces from the given directories first, then those from system directories, then the
 * built-in ones if wanted, while book entries and slots stay parallel. The slot tests then cover
 * failed, shared and impossible loads, and the last ones derive the system directories from
 * environment variables.
 */
#include "quorel/kit/font_scanner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit_support.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/kit/embedded_fonts.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::kit {
namespace {

using namespace quorel::kit::testing;

constexpr std::size_t kBuiltins = 16;

// The built-in faces by PostScript name, in the book's order.
const char* const kBuiltinNames[kBuiltins] = {
    "LibertinusSerif-Regular",  "LibertinusSerif-Bold",
    "LibertinusSerif-Italic",   "LibertinusSerif-BoldItalic",
    "LibertinusSerif-Semibold", "LibertinusSerif-SemiboldItalic",
    "NewCMMath-Book",           "NewCMMath-Regular",
    "NewCM10-Regular",          "NewCM10-Bold",
    "NewCM10-Italic",           "NewCM10-BoldItalic",
    "DejaVuSansMono-Bold",      "DejaVuSansMono-BoldOblique",
    "DejaVuSansMono-Oblique",   "DejaVuSansMono",
};

// A scanner that searches only the given "system" directories.
FontScanner scanner_with_system(std::vector<fs::path> system, bool builtins = false) {
    FontScanner scanner;
    // Replaces whatever directories the scanner would search by default, so an empty list keeps
    // the machine's own fonts out of the results.
    scanner.system_directories = std::move(system);
    scanner.add_builtin_faces = builtins;
    return scanner;
}

// The scanner is taken by value because a search empties its book and slots, so each one serves a
// single search.
FontSet scan(FontScanner scanner, std::vector<fs::path> dirs) {
    return scanner.search(dirs);
}

// Entry i of the book and slot i hold the same face, and the entry names
// the slot's file.
void expect_entries_match_slots(const FontSet& set) {
    // The sizes must agree before the loop indexes both lists with one counter. A failed assertion
    // here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(set.book.descriptions.size(), set.slots.size());
    for (std::size_t i = 0; i < set.slots.size(); ++i) {
        std::optional<Font> font = set.slots[i].get();
        ASSERT_TRUE(font) << "slot " << i << " " << set.slots[i].path().value_or("(built in)");
        // Descriptions are compared through their 128-bit hashes, so a failure names the entry but
        // not the field that differs.
        EXPECT_EQ(digest(font->description()), digest(set.book.descriptions[i])) << "entry " << i;
        EXPECT_EQ(font->index(), set.slots[i].index());
    }
}

TEST(BuiltinFaces, SixteenFacesInTheBooksOrder) {
    ASSERT_EQ(builtin_font_files().size(), kBuiltins);
    FontBook book;
    std::vector<LazyFontSlot> slots;
    embedded_font_files(book, slots);
    ASSERT_EQ(book.descriptions.size(), kBuiltins);
    ASSERT_EQ(slots.size(), kBuiltins);
    for (std::size_t k = 0; k < kBuiltins; ++k) {
        const LazyFontSlot& slot = slots[k];
        // A built-in slot has no path, which is how the other tests tell it from a face found on
        // disk. Its index is 0 because each embedded file is loaded as its first face.
        EXPECT_FALSE(slot.path());
        EXPECT_EQ(slot.index(), 0u);
        std::optional<Font> font = slot.get();
        ASSERT_TRUE(font);
        EXPECT_EQ(postscript_name(font->parsed_face()), kBuiltinNames[k]);
        // Parsed straight from the program's data, not from a copy.
        EXPECT_EQ(font->bytes().data(), builtin_font_files()[k].data());
        EXPECT_EQ(digest(font->description()), digest(book.descriptions[k]));
    }
    EXPECT_EQ(book.descriptions[0].family, "Libertinus Serif");
    EXPECT_EQ(book.descriptions[4].family, "Libertinus Serif");  // Semibold: the typographic family
    EXPECT_EQ(book.descriptions[15].family, "DejaVu Sans Mono");
    // Either spelling of the family key will do, with or without spaces.
    EXPECT_TRUE(book.families.contains("newcomputermodernmath") ||
                book.families.contains("new computer modern math"));
}

// Hashes the font itself, whereas digest() covers only a face description.
Hash128 font_hash(const Font& font) {
    Hasher128 hasher;
    hash(hasher, font);
    return hasher.finish128();
}

// The hashes the build computed are those of the bytes: each built-in face
// hashes and compares as the same face read from a copy of its file, and
// unlike its neighbour in the book.
TEST(BuiltinFaces, HashAsTheirBytesRead) {
    FontBook book;
    std::vector<LazyFontSlot> slots;
    embedded_font_files(book, slots);
    ASSERT_EQ(slots.size(), kBuiltins);
    for (std::size_t k = 0; k < kBuiltins; ++k) {
        const std::span<const uint8_t> file = builtin_font_files()[k];
        // The vector puts the same bytes at another address, so equal hashes and equality cannot
        // come from both fonts pointing at one buffer.
        std::optional<Font> copy =
            load_font_face(bytes_from_vector(std::vector<uint8_t>(file.begin(), file.end())), 0);
        std::optional<Font> builtin = slots[k].get();
        ASSERT_TRUE(copy && builtin);
        EXPECT_EQ(font_hash(*builtin), font_hash(*copy)) << kBuiltinNames[k];
        EXPECT_TRUE(fonts_equal(*builtin, *copy)) << kBuiltinNames[k];
        // The index wraps, so the last face, 15, is compared with face 0.
        std::optional<Font> next = slots[(k + 1) % kBuiltins].get();
        EXPECT_NE(font_hash(*builtin), font_hash(*next)) << kBuiltinNames[k];
        EXPECT_FALSE(fonts_equal(*builtin, *next)) << kBuiltinNames[k];
    }
}

TEST(FontScanner, MissingDirectoryGivesSystemThenBuiltinFaces) {
    TempDir tmp;
    FontScanner scanner;  // the machine's own font folders
    FontSet set = scanner.search(std::vector<fs::path>{tmp / "nowhere"});
    // Checked before the subtraction below, which is unsigned and would wrap to a huge index if
    // there were fewer than 16 slots.
    ASSERT_GE(set.slots.size(), kBuiltins);
    // With 20 slots, for example, the first 4 must have paths and slots 4 to 19 must be the
    // built-in faces in order.
    std::size_t first_builtin = set.slots.size() - kBuiltins;
    for (std::size_t i = 0; i < first_builtin; ++i) EXPECT_TRUE(set.slots[i].path()) << i;
    for (std::size_t k = 0; k < kBuiltins; ++k) {
        std::optional<Font> font = set.font(first_builtin + k);
        ASSERT_TRUE(font);
        EXPECT_EQ(postscript_name(font->parsed_face()), kBuiltinNames[k]);
    }
    expect_entries_match_slots(set);
    // An index one past the end gives an empty result.
    EXPECT_FALSE(set.font(set.slots.size()));
    // The scanner is used up.
    EXPECT_TRUE(scanner.book.descriptions.empty());
    EXPECT_TRUE(scanner.slots.empty());
}

TEST(FontScanner, TakesOnlyAllLowerOrAllUpperExtensions) {
    struct Case {
        const char* name;
        bool taken;
    };
    // The check works on the name alone, so no files are needed. A bare "ttf" has no extension,
    // and in "a.ttf.bak" only the last one counts.
    for (Case c :
         {Case{"a.ttf", true}, Case{"a.TTF", true}, Case{"a.otf", true}, Case{"a.OTC", true},
          Case{"a.ttc", true}, Case{"a.Ttf", false}, Case{"a.tTF", false}, Case{"a.woff", false},
          Case{"ttf", false}, Case{"a.ttf.bak", false}})
        EXPECT_EQ(font_file_name_taken(c.name), c.taken) << c.name;

    TempDir tmp;
    // The two names differ only in the case of the extension, so the file system has to keep them
    // apart.
    write_builtin(tmp / "Font.TTF", 15);
    write_builtin(tmp / "Font.Ttf", 12);
    write_file(tmp / "notes.ttf", std::vector<uint8_t>{'n', 'o'});  // not a font: left out
    FontSet set = scan(scanner_with_system({}), {tmp.path()});
    ASSERT_EQ(set.slots.size(), 1u);
    EXPECT_EQ(*set.slots[0].path(), tmp / "Font.TTF");
    expect_entries_match_slots(set);
}

TEST(FontScanner, CollectionFacesComeFirstWithTheirIndices) {
    TempDir resources, system;
    // Faces 15, 0 and 12 are deliberately out of book order, which shows that slots follow the
    // order inside the collection.
    write_file(resources / "trio.ttc",
               make_collection({builtin_bytes(15), builtin_bytes(0), builtin_bytes(12)}));
    write_builtin(system / "mono.ttf", 14);
    FontSet set = scan(scanner_with_system({system.path()}, true), {resources.path()});
    // Three collection faces, one system face and 16 built-in ones make 20 slots.
    ASSERT_EQ(set.slots.size(), 3 + 1 + kBuiltins);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(*set.slots[k].path(), resources / "trio.ttc");
        EXPECT_EQ(set.slots[k].index(), k);
    }
    EXPECT_EQ(*set.slots[3].path(), system / "mono.ttf");
    const char* expected[] = {"DejaVuSansMono", "LibertinusSerif-Regular", "DejaVuSansMono-Bold",
                              "DejaVuSansMono-Oblique"};
    for (std::size_t k = 0; k < 4; ++k) {
        std::optional<Font> font = set.font(k);
        ASSERT_TRUE(font) << k;
        EXPECT_EQ(postscript_name(font->parsed_face()), expected[k]);
    }
    expect_entries_match_slots(set);
}

TEST(FontScanner, WalksDepthFirstInNameOrderAndFollowsLinksOnce) {
    TempDir tmp;
    const fs::path root = tmp / "fonts";
    write_builtin(root / "b.otf", 1);
    write_builtin(root / "a" / "z.otf", 2);
    write_builtin(root / "c.otf", 3);
    fs::create_directory_symlink(root, root / "a" / "loop");        // back to the top
    fs::create_directory_symlink(root / "a", root / "d-again");     // a directory twice
    fs::create_symlink(root / "b.otf", root / "e-link.otf");        // a file twice
    fs::create_symlink(tmp / "gone.otf", root / "f-dangling.otf");  // nothing behind it
    write_builtin(tmp / "outside" / "x.otf", 4);
    fs::create_directory_symlink(tmp / "outside", root / "g-outside");

    // The second directory lies inside the first and adds nothing, as it has already been walked.
    FontSet set = scan(scanner_with_system({}), {root, root / "a"});
    std::vector<fs::path> paths;
    for (const LazyFontSlot& slot : set.slots) paths.push_back(*slot.path());
    // "a" sorts before "b.otf", so its file comes first. A file reached through a directory link
    // keeps the path through that link, not its target's path.
    EXPECT_EQ(paths, (std::vector<fs::path>{root / "a" / "z.otf", root / "b.otf", root / "c.otf",
                                            root / "g-outside" / "x.otf"}));
    expect_entries_match_slots(set);
}

TEST(FontScanner, DirectoriesThatCannotBeListedAreNoError) {
    TempDir tmp;
    write_builtin(tmp / "open" / "b.otf", 1);
    write_builtin(tmp / "plain.otf", 2);
    std::vector<fs::path> dirs{tmp / "missing", tmp / "plain.otf", tmp / "open"};
    // Permissions do not bind root, which the tests may run as.
    bool locking = ::geteuid() != 0;
    if (locking) {
        write_builtin(tmp / "locked" / "a.otf", 0);
        fs::permissions(tmp / "locked", fs::perms::none);
        dirs.push_back(tmp / "locked");
    }
    FontSet set = scan(scanner_with_system({}), dirs);
    // Restored before the assertion, which may return early. TempDir reopens only its top
    // directory, so a locked subdirectory with a file in it could not be removed.
    if (locking) fs::permissions(tmp / "locked", fs::perms::owner_all);
    // A regular file given as a directory contributes no face, even though it is a font itself.
    ASSERT_EQ(set.slots.size(), 1u);
    EXPECT_EQ(*set.slots[0].path(), tmp / "open" / "b.otf");
}

TEST(LazyFontSlot, AFailedLoadStaysAbsent) {
    TempDir tmp;
    write_builtin(tmp / "a.otf", 8);
    FontSet set = scan(scanner_with_system({}), {tmp.path()});
    ASSERT_EQ(set.slots.size(), 1u);
    fs::remove(tmp / "a.otf");
    EXPECT_FALSE(set.slots[0].get());
    // The file is back and readable, so the empty result below shows that the slot remembers its
    // failure and does not try again.
    write_builtin(tmp / "a.otf", 8);
    EXPECT_FALSE(set.slots[0].get());
    EXPECT_EQ(set.book.descriptions.size(), 1u);  // the book still lists it
    EXPECT_FALSE(set.font(0));
}

TEST(LazyFontSlot, ConcurrentCallersShareOneLoad) {
    TempDir tmp;
    write_builtin(tmp / "a.otf", 9);
    LazyFontSlot slot(tmp / "a.otf", 0);
    // The counter is not tied to one slot, so only the difference from this starting value is
    // meaningful.
    uint64_t before = lazy_font_slot_file_reads();
    // Each thread waits until both have arrived, which makes their calls to get() likely to
    // overlap.
    std::latch start(2);
    std::optional<Font> first, second;
    std::thread one([&] {
        start.arrive_and_wait();
        first = slot.get();
    });
    std::thread two([&] {
        start.arrive_and_wait();
        second = slot.get();
    });
    // Both joins must come before the results are read, since the threads write them without a
    // lock.
    one.join();
    two.join();
    EXPECT_EQ(lazy_font_slot_file_reads() - before, 1u);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(same_face(*first, *second));
    EXPECT_EQ(postscript_name(first->parsed_face()), "NewCM10-Bold");
    // A third call after the load returns the same face, and the read count stays at one.
    EXPECT_TRUE(same_face(*slot.get(), *first));
    EXPECT_EQ(lazy_font_slot_file_reads() - before, 1u);
}

TEST(LazyFontSlot, ASlotWithoutFaceOrFileIsAnInternalError) {
    LazyFontSlot slot(std::nullopt, 0);
    try {
        (void)slot.get();
        // Reached only if get() returns normally.
        FAIL() << "no error";
    } catch (const InternalError& error) {
        // The whole text is compared, so any rewording of the message fails here.
        EXPECT_STREQ(error.what(), "`path` is not `None` if `font` is uninitialized");
    }
}

// Sets an environment variable for the scope of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string before the change, because setenv and unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is different from setting it to an empty
        // string.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was set but empty comes back as empty, and one that was absent is
        // removed again.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object. The callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemFontDirectories, FollowTheEnvironment) {
    {
        // Each case has its own block so that the variables are restored before the next one
        // starts.
        ScopedEnv home("HOME", "/home/q");
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(system_font_directories(),
                  (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts",
                                         "/home/q/.local/share/fonts", "/home/q/.fonts"}));
    }
    {
        ScopedEnv home("HOME", "/home/q");
        ScopedEnv data("XDG_DATA_HOME", "/data");
        // An absolute data directory replaces only the ".local/share" entry, and ".fonts" still
        // comes from HOME.
        EXPECT_EQ(system_font_directories(),
                  (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts",
                                         "/data/fonts", "/home/q/.fonts"}));
    }
    {
        ScopedEnv home("HOME", nullptr);
        ScopedEnv data("XDG_DATA_HOME", "relative");  // not absolute: ignored
        // With no HOME and no usable data directory, both per-user entries drop out and the two
        // fixed ones remain.
        EXPECT_EQ(system_font_directories(),
                  (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts"}));
    }
}

}  // namespace
}  // namespace quorel::kit
