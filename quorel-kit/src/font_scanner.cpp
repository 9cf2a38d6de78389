/*
 * Turns directories into a font book and a parallel list of slots. A walk collects the paths of
 * candidate font files, each file is then mapped just long enough to describe its faces, and each
 * described face adds one book entry and one slot that remembers path and face number for a later
 * load. One walk object serves the caller's directories and then the system ones, so a file
 * reachable from both is recorded only at its first place. Book and slots have to grow together,
 * since a slot is found by its entry's index.
 */
#include "quorel/kit/font_scanner.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>

#include "quorel/kit/embedded_fonts.hpp"
#include "quorel/text/font/face_description.hpp"

namespace quorel::kit {

namespace fs = std::filesystem;

namespace {

// A font file mapped read-only for the time it takes to describe its faces.
class MappedFile {
  public:
    explicit MappedFile(const fs::path& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        // Only a non-empty regular file is mapped, as mmap refuses a length of zero. On any
        // failure `data_` stays null, which `operator bool` reports.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            // A mapping outlives its descriptor, so the descriptor can be closed below while the
            // bytes stay readable until the destructor.
            void* at = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(at);
                size_ = std::size_t(info.st_size);
            }
        }
        ::close(fd);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    }

    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The font files below the directories, depth-first with each directory's
// entries in name order. Directories and files are recorded by their
// canonical paths, so that links (and link loops) lead nowhere twice.
class FileWalk {
  public:
    void walk(const fs::path& root, std::vector<fs::path>& files) {
        // One stack for both kinds of entry keeps files and subdirectories
        // in strict name order.
        std::vector<Item> pending;
        pending.push_back({root, {}, true});
        while (!pending.empty()) {
            Item item = std::move(pending.back());
            pending.pop_back();
            if (!item.directory) {
                // The key was made when the entry was listed. A file met again through a link or
                // an overlapping root is dropped, and its first place in the order stands.
                if (seen_.insert(std::move(item.key)).second) files.push_back(std::move(item.path));
                continue;
            }
            std::error_code ec;
            fs::path canonical = fs::canonical(item.path, ec);
            // Marking the directory before listing it ends link loops: a link back to a parent
            // resolves to a path already in the set. A root that does not exist fails here too and
            // is skipped.
            if (ec || !seen_.insert(canonical.native()).second) continue;
            list(item.path, canonical, pending);
        }
    }

  private:
    struct Item {
        fs::path path;
        std::string key;  // a file's canonical path
        bool directory = false;
    };

    // Pushes the directory's entries in reverse name order. What cannot be
    // listed or looked at is left out.
    void list(const fs::path& dir, const fs::path& canonical, std::vector<Item>& pending) {
        struct Entry {
            std::string name;
            fs::path path;
            bool directory;
            bool link;
        };
        std::vector<Entry> entries;
        std::error_code ec;
        // The error code overloads keep an unreadable directory from throwing; a failed increment
        // ends the loop and keeps the entries gathered so far.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code status_ec;
            fs::file_status own = it->symlink_status(status_ec);
            if (status_ec) continue;
            bool link = fs::is_symlink(own);
            fs::file_type type = own.type();
            if (link) {
                fs::file_status target = fs::status(it->path(), status_ec);
                if (status_ec) continue;  // a dangling link
                type = target.type();
            }
            // A link is judged by its own name, not by its target's, so a link without a font
            // extension is passed over.
            std::string name = it->path().filename().native();
            if (type == fs::file_type::directory)
                entries.push_back({std::move(name), it->path(), true, link});
            else if (type == fs::file_type::regular && font_file_name_taken(name))
                entries.push_back({std::move(name), it->path(), false, link});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        // The stack pops the last push first, so pushing from the end makes names come out
        // ascending: a.ttf, b, c.ttf are pushed as c.ttf, b, a.ttf, and everything below directory
        // b is handled before c.ttf.
        for (std::size_t k = entries.size(); k-- > 0;) {
            Entry& entry = entries[k];
            if (entry.directory) {
                pending.push_back({std::move(entry.path), {}, true});
                continue;
            }
            std::string key;
            if (entry.link) {
                std::error_code link_ec;
                fs::path target = fs::canonical(entry.path, link_ec);
                if (link_ec) continue;
                key = target.native();
            } else {
                // The directory's path is already canonical and the entry is no link, so joining
                // the two gives the canonical path without another lookup.
                key = (canonical / entry.name).native();
            }
            pending.push_back({std::move(entry.path), std::move(key), false});
        }
    }

    std::unordered_set<std::string> seen_;
};

// Describes every face of the file and appends those that describe.
void add_file_faces(const fs::path& path, FontBook& book, std::vector<LazyFontSlot>& slots) {
    MappedFile file(path);
    if (!file) return;
    uint32_t count = font_file_face_count(file.bytes());
    for (uint32_t face = 0; face < count; ++face) {
        std::optional<FaceDescription> description = describe_face_data(file.bytes(), face);
        // A skipped face gets neither entry nor slot, and the others keep their number in the
        // file: if face 0 fails, face 1 is still stored with index 1.
        if (!description) continue;
        font_book_push(book, std::move(*description));
        slots.emplace_back(path, face);
    }
}

// Unset, empty and relative values all count as absent.
std::optional<fs::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::vector<fs::path> system_font_directories() {
    std::vector<fs::path> out{"/usr/share/fonts", "/usr/local/share/fonts"};
    std::optional<fs::path> home = absolute_from_env("HOME");
    // A usable XDG_DATA_HOME replaces the default below HOME instead of adding to it.
    if (std::optional<fs::path> data = absolute_from_env("XDG_DATA_HOME"))
        out.push_back(*data / "fonts");
    else if (home)
        out.push_back(*home / ".local/share/fonts");
    if (home) out.push_back(*home / ".fonts");
    return out;
}

bool font_file_name_taken(const fs::path& name) {
    // The extension starts at the last dot, so a.b.ttf is taken, while a file named just .ttf has
    // no extension and is not.
    std::string extension = name.extension().native();
    static constexpr std::string_view lower[] = {".ttf", ".ttc", ".otf", ".otc"};
    static constexpr std::string_view upper[] = {".TTF", ".TTC", ".OTF", ".OTC"};
    for (std::size_t k = 0; k < 4; ++k)
        if (extension == lower[k] || extension == upper[k]) return true;
    return false;
}

FontScanner::FontScanner() : system_directories(system_font_directories()) {}

FontSet FontScanner::search(std::span<const fs::path> directories) {
    FileWalk walk;
    std::vector<fs::path> files;
    for (const fs::path& dir : directories) walk.walk(dir, files);
    if (search_system_fonts)
        for (const fs::path& dir : system_directories) walk.walk(dir, files);
    // Faces are appended, so entries the host put into the book and slots beforehand keep the
    // lowest indexes.
    for (const fs::path& file : files) add_file_faces(file, book, slots);
    if (add_builtin_faces) embedded_font_files(book, slots);

    FontSet set{std::move(book), std::move(slots)};
    // A moved-from object may hold anything valid, hence the explicit resets.
    book = FontBook{};
    slots.clear();
    system_directories.clear();
    return set;
}

}  // namespace quorel::kit
