/*
 * Checks the atomic file writer against real files in a private temporary folder. Each test writes
 * through `write_file_atomically`, then reads the target back and counts the folder's entries, so
 * that a leftover temporary file shows up even if its name is unknown. The second test first
 * plants files under the name prefix that `save_temporary_prefix` gives, to see which of them a
 * later save clears away.
 */
#include "tarvel/shell/atomic_write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using tarvel::shell::save_temporary_prefix;
using tarvel::shell::write_file_atomically;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tarvel-save-XXXXXX").string();
        // `mkdtemp` overwrites the X's in place, so the pattern has to be a writable string.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporary) {
    TempFolder folder;
    fs::path target = folder.path / "notes.tvl";
    ASSERT_TRUE(write_file_atomically(target, bytes("first")));
    ASSERT_TRUE(write_file_atomically(target, bytes("second")));
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(entries(folder.path), 1u);

    auto refused = write_file_atomically(folder.path / "missing" / "x.tvl", bytes("x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No such file or directory");
}

TEST(AtomicWrite, RemovesWhatAKilledSaveLeftButNotARunningSavesFile) {
    TempFolder folder;
    fs::path target = folder.path / "notes.tvl";
    std::string prefix = save_temporary_prefix(target);
    // The leading dot and the target's full name tie a temporary file to one document.
    EXPECT_EQ(prefix, ".notes.tvl.tarvel-save-");
    // A save killed half-way: its temporary file, held by nobody.
    std::ofstream(folder.path / (prefix + "killed")) << "half";
    // A save still running elsewhere holds its file locked.
    fs::path running = folder.path / (prefix + "running");
    std::ofstream(running) << "busy";
    int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, so another open of this file conflicts with it
    // even inside the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Another document's temporary file and a look-alike name stay.
    std::ofstream(folder.path / (save_temporary_prefix(folder.path / "other.tvl") + "x"))
        << "other";
    std::ofstream(folder.path / "notes.tvl.backup") << "mine";

    ASSERT_TRUE(write_file_atomically(target, bytes("saved")));
    ::close(held);
    EXPECT_EQ(read(target), "saved");
    EXPECT_FALSE(fs::exists(folder.path / (prefix + "killed")));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(folder.path / "notes.tvl.backup"));
    // The four are the target, the locked file, the other document's temporary file and the
    // backup.
    EXPECT_EQ(entries(folder.path), 4u);
}
