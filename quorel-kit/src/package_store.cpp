/*
 * Finds packages on disk and, for the registry's namespace, downloads and unpacks those that are
 * missing. A lookup tries the data directory, then the cache, then an install, which unpacks into
 * a temporary folder, renames it into place and trims the cache. Unpacking treats the archive as
 * untrusted: entries are opened relative to directory descriptors, links are refused, and counts
 * and sizes are capped. The fetched index is shared by callers under a mutex, while installs by
 * other threads or processes are settled by the rename.
 */
#include "quorel/kit/package_store.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "package_index.hpp"
#include "quorel/utils/loaded_library.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::kit {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 20000;
// 256 MiB, or 268435456 bytes, summed over all files of one archive.
constexpr uint64_t kMaxUnpackedBytes = uint64_t{256} << 20;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxDepth = 128;

// A relative path counts as unset, as the XDG base directory rules ask, so the result does not
// depend on the current directory.
std::optional<fs::path> absolute_variable(const EnvironmentReader& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// The XDG variable wins; otherwise the folder is placed below HOME. With HOME=/h and ".cache" the
// result is /h/.cache/quorel/packages. With neither usable there is no directory, and the store
// does without it.
std::optional<fs::path> xdg_directory(const EnvironmentReader& environment, const char* variable,
                                      const char* below_home) {
    if (auto path = absolute_variable(environment, variable)) return *path / "quorel/packages";
    if (auto home = absolute_variable(environment, "HOME"))
        return *home / below_home / "quorel/packages";
    return std::nullopt;
}

// A namespace or name used as a folder name: never empty, never a dot
// folder, never a separator.
bool safe_component(std::string_view name) {
    // The leading-dot test covers "." and ".." as well as hidden names. 255 bytes is the usual
    // limit for a file name.
    if (name.empty() || name.front() == '.' || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool safe_spec(std::string_view ns, std::string_view name) {
    return safe_component(ns) && safe_component(name);
}

// Each thread has its own generator, so no lock is needed. The numbers only keep the names of
// temporary folders apart.
uint32_t random_u32() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

// Removes the directory and everything in it when it goes out of scope.
class TemporaryPackageDirectory {
  public:
    explicit TemporaryPackageDirectory(fs::path path) : path_(std::move(path)) {}
    ~TemporaryPackageDirectory() {
        std::error_code ignored;
        // The error_code form is used because a destructor must not throw. After a successful
        // rename the path no longer exists and nothing is removed.
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the other owner still
    // needs it.
    TemporaryPackageDirectory(const TemporaryPackageDirectory&) = delete;
    TemporaryPackageDirectory& operator=(const TemporaryPackageDirectory&) = delete;

  private:
    fs::path path_;
};

std::string errno_text(int error) {
    return std::strerror(error);
}

// Sole owner of a file descriptor, with -1 for none. Moving leaves -1 behind, so each descriptor
// is closed once.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed before the new one is taken over;
            // open_directory relies on this as it goes down.
            if (fd >= 0) ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The components of an entry's path; none for an absolute path, a ".."
// anywhere, or a NUL. "." and empty components drop out.
std::optional<std::vector<std::string>> entry_components(std::string_view path) {
    // Splits at '/' and keeps the real names: "./a//b" gives a and b, "a/../b" gives nothing at
    // all. Paths such as "" or "." give an empty list, which stands for the package's root.
    if (path.starts_with('/')) return std::nullopt;
    std::vector<std::string> out;
    std::size_t i = 0;
    // Running up to and including the size lets the last piece end at the end of the text. An
    // empty piece found there is skipped.
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(i, end - i);
        i = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == ".." || piece.find('\0') != std::string_view::npos) return std::nullopt;
        out.emplace_back(piece);
    }
    return out;
}

// The directory `components[0..count)` below `root`, made where missing.
// Opened without following links (none are ever made there).
std::expected<Fd, std::string> open_directory(int root, const std::vector<std::string>& components,
                                              std::size_t count) {
    // Works on a duplicate, so the caller's descriptor stays open. With a count of 0 the duplicate
    // itself is the result.
    Fd current(::dup(root));
    if (current.fd < 0) return std::unexpected(errno_text(errno));
    for (std::size_t k = 0; k < count; ++k) {
        const char* name = components[k].c_str();
        // An existing name is accepted, because earlier entries may have made the folder. If it is
        // something other than a directory, the open below fails.
        if (::mkdirat(current.fd, name, 0755) != 0 && errno != EEXIST)
            return std::unexpected(errno_text(errno));
        // Each step is opened relative to the folder before it, and a link at that step is an
        // error, so the walk cannot leave the root.
        Fd next(::openat(current.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) return std::unexpected(errno_text(errno));
        // Closes the parent, so a deep path does not hold one descriptor per level.
        current = std::move(next);
    }
    return current;
}

// Writes everything or returns false with errno still set for the caller. One write may take only
// part of the data, and one interrupted by a signal is repeated.
bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// libarchive's calls, found when the first package is unpacked.
struct ArchiveCalls {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_error_string) error_string;
    decltype(&archive_read_support_filter_gzip) read_support_filter_gzip;
    decltype(&archive_read_support_format_tar) read_support_format_tar;
    decltype(&archive_read_open_memory) read_open_memory;
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_data_block) read_data_block;
    decltype(&archive_filter_code) filter_code;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_hardlink) entry_hardlink;
    decltype(&archive_entry_symlink) entry_symlink;
    decltype(&archive_entry_filetype) entry_filetype;
};

// Found once; null when libarchive cannot be loaded or lacks one of them.
const ArchiveCalls* archive_calls() {
    static const ArchiveCalls* const calls =
        loaded_calls<ArchiveCalls>(QUOREL_ARCHIVE_LIBRARY, [](void* library, ArchiveCalls& found) {
            // The chain ends at the first name that is missing, so a table is handed out only when
            // complete.
            return find_loaded_call(library, "archive_read_new", found.read_new) &&
                   find_loaded_call(library, "archive_read_free", found.read_free) &&
                   find_loaded_call(library, "archive_error_string", found.error_string) &&
                   find_loaded_call(library, "archive_read_support_filter_gzip",
                                    found.read_support_filter_gzip) &&
                   find_loaded_call(library, "archive_read_support_format_tar",
                                    found.read_support_format_tar) &&
                   find_loaded_call(library, "archive_read_open_memory", found.read_open_memory) &&
                   find_loaded_call(library, "archive_read_next_header", found.read_next_header) &&
                   find_loaded_call(library, "archive_read_data_block", found.read_data_block) &&
                   find_loaded_call(library, "archive_filter_code", found.filter_code) &&
                   find_loaded_call(library, "archive_entry_pathname", found.entry_pathname) &&
                   find_loaded_call(library, "archive_entry_hardlink", found.entry_hardlink) &&
                   find_loaded_call(library, "archive_entry_symlink", found.entry_symlink) &&
                   find_loaded_call(library, "archive_entry_filetype", found.entry_filetype);
        });
    return calls;
}

// Frees the archive on every return from unpack_package_archive. The pointer may be null if
// libarchive could not create a reader.
struct ArchiveReader {
    explicit ArchiveReader(const ArchiveCalls& calls) : calls(calls), a(calls.read_new()) {}
    ~ArchiveReader() {
        if (a) calls.read_free(a);
    }
    const ArchiveCalls& calls;
    struct archive* a;
};

std::string archive_text(const ArchiveCalls& calls, struct archive* a) {
    // libarchive gives null when it has recorded no message, and a string cannot be built from
    // null.
    const char* text = calls.error_string(a);
    return text ? text : "archive malformed";
}

// A cached version's folder time says when it was last used.
void mark_used(const fs::path& dir) {
    ::utimensat(AT_FDCWD, dir.c_str(), nullptr, 0);
}

// What the files below `dir` take, links not followed.
uint64_t directory_bytes(const fs::path& dir) {
    // A folder that cannot be read ends the walk, and the total is then what was counted so far.
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code size_error;
        // is_regular_file looks through links, so the second test is what leaves linked files out.
        if (it->is_regular_file(size_error) && !it->is_symlink(size_error)) {
            auto size = it->file_size(size_error);
            if (!size_error) total += size;
        }
    }
    return total;
}

}  // namespace

// Read once per process; later changes to the variable have no effect. Trailing slashes are
// dropped so that a path beginning with "/" can be appended.
const std::string& package_registry_setting() {
    static const NoDestructor<std::string> registry([] {
        auto value = process_environment()("TARVEL_PACKAGE_REGISTRY");
        std::string address =
            value && !value->empty() ? *value : std::string(kDefaultPackageRegistry);
        while (address.ends_with('/')) address.pop_back();
        return address;
    }());
    return registry.get();
}

// Also read once. An unset or empty variable means no extra certificate file.
const std::optional<fs::path>& package_certificate_setting() {
    static const NoDestructor<std::optional<fs::path>> certificate([]() -> std::optional<fs::path> {
        auto value = process_environment()("TARVEL_PACKAGE_CERTIFICATE");
        if (!value || value->empty()) return std::nullopt;
        return fs::path(*value);
    }());
    return certificate.get();
}

std::optional<fs::path> default_package_data_directory(const EnvironmentReader& environment) {
    return xdg_directory(environment, "XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> default_package_cache_directory(const EnvironmentReader& environment) {
    return xdg_directory(environment, "XDG_CACHE_HOME", ".cache");
}

// Unpacks a gzip'd tar into a directory that must already exist. A failure can leave part of the
// files behind; install covers this by unpacking into a temporary folder that is removed.
std::expected<void, std::string> unpack_package_archive(std::span<const uint8_t> bytes,
                                                        const fs::path& target) {
    const ArchiveCalls* ar = archive_calls();
    if (!ar)
        return std::unexpected(
            std::string("libarchive could not be loaded (" QUOREL_ARCHIVE_LIBRARY ")"));
    ArchiveReader reader(*ar);
    struct archive* a = reader.a;
    if (!a) return std::unexpected(std::string("cannot start the archive reader"));
    // Only gzip and tar are switched on, so other formats are not recognised. Uncompressed input
    // is still readable, which is why the filter is checked below.
    ar->read_support_filter_gzip(a);
    ar->read_support_format_tar(a);
    if (ar->read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected(archive_text(*ar, a));
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return std::unexpected(errno_text(errno));

    std::size_t entries = 0;
    uint64_t unpacked = 0;
    bool checked_filter = false;
    for (;;) {
        struct archive_entry* entry = nullptr;
        int status = ar->read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) break;
        // A warning still yields a usable entry, so only more serious results end the unpacking.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(archive_text(*ar, a));
        if (!checked_filter) {
            // A package is a gzip'd tar; a bare tar is no package archive.
            if (ar->filter_code(a, 0) != ARCHIVE_FILTER_GZIP)
                return std::unexpected(std::string("archive is not gzip-compressed"));
            checked_filter = true;
        }
        // Directories count as well as files. The 20000th entry is accepted and the next one is
        // refused.
        if (++entries > kMaxEntries)
            return std::unexpected(std::string("archive has more than 20000 entries"));
        const char* raw_path = ar->entry_pathname(entry);
        std::string path = raw_path ? raw_path : "";
        auto components = entry_components(path);
        if (!components) return std::unexpected("archive entry `" + path + "` leaves the package");
        // Paths the system can name, in trees its tools can walk and remove.
        if (path.size() > kMaxPathBytes || components->size() > kMaxDepth)
            return std::unexpected(std::string("archive entry path is too long"));
        // Refusing both kinds of link means that no later entry can be written through one to a
        // place outside the target.
        if (ar->entry_hardlink(entry) || ar->entry_symlink(entry))
            return std::unexpected("archive entry `" + path + "` is a link");
        const mode_t type = ar->entry_filetype(entry);
        if (type == AE_IFDIR) {
            // The folder's whole path is created, so an archive need not list parents first. An
            // entry for "./" has no components and just reopens the root.
            auto dir = open_directory(root.fd, *components, components->size());
            if (!dir) return std::unexpected("cannot create `" + path + "`: " + dir.error());
            continue;
        }
        if (type != AE_IFREG)
            return std::unexpected("archive entry `" + path + "` is not a file or directory");
        // A file needs a last component to be its name; "." as a regular file has none.
        if (components->empty()) return std::unexpected("archive entry `" + path + "` has no name");
        // Parents are created from the file's own path, for archives that carry no directory
        // entries.
        auto parent = open_directory(root.fd, *components, components->size() - 1);
        if (!parent) return std::unexpected("cannot create `" + path + "`: " + parent.error());
        // Permissions are fixed at 0644 before the umask, whatever the archive says. If a path
        // occurs twice, the later entry replaces the contents of the earlier one.
        Fd file(::openat(parent->fd, components->back().c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.fd < 0)
            return std::unexpected("cannot create `" + path + "`: " + errno_text(errno));
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            // The block belongs to libarchive and is valid only until the next read, so it is
            // written out at once.
            int r = ar->read_data_block(a, &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected(archive_text(*ar, a));
            // Added before the check, which makes the subtraction in it sound: once the sum is
            // within the limit, size is too, and the limit minus size cannot wrap. An 11-byte
            // block placed 10 bytes before the limit is refused.
            unpacked += size;
            // Offsets count too: a sparse entry must not grow a file past the limit.
            if (unpacked > kMaxUnpackedBytes || offset < 0 ||
                static_cast<uint64_t>(offset) > kMaxUnpackedBytes - size)
                return std::unexpected(std::string("archive unpacks to more than 256 MiB"));
            // Blocks of a sparse file can leave gaps between them, so each is written at its own
            // offset; the skipped ranges read as zeros.
            if (::lseek(file.fd, offset, SEEK_SET) < 0 || !write_all(file.fd, block, size))
                return std::unexpected("cannot write `" + path + "`: " + errno_text(errno));
        }
    }
    // An archive without entries never reached the check in the loop. A gzip'd tar with nothing in
    // it is accepted and unpacks to nothing.
    if (!checked_filter && ar->filter_code(a, 0) != ARCHIVE_FILTER_GZIP)
        return std::unexpected(std::string("archive is not gzip-compressed"));
    return {};
}

// The registry's index of "preview", kept once a fetch succeeded.
struct PackageStore::Index {
    // Guards entries, including while the index is being fetched.
    std::mutex mutex;
    std::optional<std::vector<MinimalPackageInfo>> entries;
};

// A directory passed in wins over the one derived from the environment. Either may still end up
// unset, and the methods test for that before using it.
PackageStore::PackageStore(std::optional<fs::path> cache_directory,
                           std::optional<fs::path> data_directory, PackageDownloader downloader,
                           std::string registry, const EnvironmentReader& environment)
    : cache_directory_(cache_directory ? std::move(cache_directory)
                                       : default_package_cache_directory(environment)),
      data_directory_(data_directory ? std::move(data_directory)
                                     : default_package_data_directory(environment)),
      downloader_(std::move(downloader)),
      registry_(std::move(registry)),
      index_(std::make_unique<Index>()) {}

// Defined here because Index is a complete type only in this source.
PackageStore::~PackageStore() = default;

// Returns the package's folder, downloading it if need be. The data directory comes first and is
// never written to; the cache comes next; only the registry's namespace can be installed, and only
// when there is a cache directory to hold it. An error while testing for a folder counts as the
// folder being absent.
std::expected<fs::path, PackageLoadError> PackageStore::prepare_package(
    const syntax::PackageSpec& spec, ProgressReporter& reporter) const {
    const SharedString shown(spec.to_string());
    // Names become folder names: nothing that could leave the folders.
    if (!safe_spec(spec.namespace_.view(), spec.name.view()))
        return std::unexpected(PackageLoadError::not_found(shown));
    const std::string relative = std::string(spec.namespace_.view()) + "/" +
                                 std::string(spec.name.view()) + "/" + spec.version.to_string();
    std::error_code ec;
    if (data_directory_) {
        fs::path dir = *data_directory_ / relative;
        // Whatever is there counts, an empty folder included.
        if (fs::exists(dir, ec)) return dir;
    }
    if (cache_directory_) {
        fs::path dir = *cache_directory_ / relative;
        if (fs::exists(dir, ec)) {
            // Refreshes the folder's time, which evict_beyond_limit sorts by. Without it, versions
            // in regular use would be removed by the age of their install.
            mark_used(dir);
            return dir;
        }
        if (spec.namespace_.view() == kRegistryNamespace) {
            if (auto installed = install(spec, reporter); !installed)
                return std::unexpected(installed.error());
            // Checked again, since install also reports success when somebody else put the version
            // there.
            if (fs::exists(dir, ec)) return dir;
        }
    }
    return std::unexpected(PackageLoadError::not_found(shown));
}

// Sets the order of sources: a copy in the data directory overrides an embedded package, and an
// embedded one is preferred to the cache and the network. prepare_package looks at the data
// directory again, which by then has nothing to add for a safe name.
std::expected<PackageLocation, PackageLoadError> PackageStore::locate_package(
    const syntax::PackageSpec& spec, ProgressReporter& reporter) const {
    if (data_directory_ && safe_spec(spec.namespace_.view(), spec.name.view())) {
        std::error_code ec;
        fs::path dir = *data_directory_ / std::string(spec.namespace_.view()) /
                       std::string(spec.name.view()) / spec.version.to_string();
        if (fs::exists(dir, ec)) return dir;
    }
    if (const EmbeddedPackage* embedded = find_embedded_package(spec)) return embedded;
    auto directory = prepare_package(spec, reporter);
    if (!directory) return std::unexpected(directory.error());
    return *std::move(directory);
}

// Expects the checks prepare_package makes: a cache directory is set, the names are safe as
// folders and the namespace is the registry's. It returns success once the version's folder is in
// place, whoever put it there.
std::expected<void, PackageLoadError> PackageStore::install(const syntax::PackageSpec& spec,
                                                            ProgressReporter& reporter) const {
    const std::string version = spec.version.to_string();
    // The name "x" at version 1.2.3 is requested as "x-1.2.3.tar.gz" below the namespace.
    const std::string url = registry_ + "/" + std::string(kRegistryNamespace) + "/" +
                            std::string(spec.name.view()) + "-" + version + ".tar.gz";
    auto archive = downloader_.download_with_progress(url, reporter);
    if (!archive) {
        // A 404 does not say whether the package or just this version is missing, so the index is
        // consulted. If it knows the name, the error gives the latest version; if not, or if the
        // index cannot be read, the package is reported as not found.
        if (archive.error().status == 404) {
            auto latest =
                latest_version(syntax::VersionlessPackageSpec{spec.namespace_, spec.name});
            if (latest)
                return std::unexpected(PackageLoadError::version_not_found(
                    SharedString(version), SharedString(latest->to_string())));
            return std::unexpected(PackageLoadError::not_found(SharedString(spec.to_string())));
        }
        return std::unexpected(
            PackageLoadError::network_failed(SharedString(archive.error().text)));
    }
    const fs::path base = *cache_directory_ / (std::string(spec.namespace_.view()) + "/" +
                                               std::string(spec.name.view()));
    const fs::path target = base / version;
    // Placed beside the target so that the rename stays within one file system. The leading dot
    // keeps eviction from taking it for a version.
    const fs::path temporary = base / (".tmp-" + version + "-" + std::to_string(random_u32()));
    std::error_code ec;
    fs::create_directories(base, ec);
    // create_directory returns false without an error when the folder exists. That is turned into
    // a failure, so the folder of another install is neither reused nor deleted.
    if (!ec && !fs::create_directory(temporary, ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    if (ec)
        return std::unexpected(PackageLoadError::other(
            SharedString("failed to create temporary package directory: " + ec.message())));
    // Created only after the folder is known to be ours, since the guard deletes whatever is at
    // that path on every exit.
    TemporaryPackageDirectory guard(temporary);
    if (auto unpacked = unpack_package_archive(*archive, temporary); !unpacked)
        return std::unexpected(PackageLoadError::malformed_archive(SharedString(unpacked.error())));
    // The finished folder appears in one step, so other readers see either no version or a
    // complete one.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        // Another compilation or process installed the same version first.
        if (error == ENOTEMPTY || error == EEXIST) return {};
        return std::unexpected(PackageLoadError::other(
            SharedString("failed to move downloaded package directory: " + errno_text(error))));
    }
    // Runs after the rename so that the new version is counted, and passes it along to be spared.
    evict_beyond_limit(target);
    return {};
}

// Brings the cache under its limit by removing the versions unused for longest. It measures every
// version first, then deletes from the oldest on until the total fits.
void PackageStore::evict_beyond_limit(const fs::path& keep) const {
    struct Version {
        fs::path path;
        fs::file_time_type used;
        uint64_t bytes;
    };
    std::vector<Version> versions;
    uint64_t total = 0;
    std::error_code ec;
    // <cache>/<namespace>/<name>/<version>; folders of unfinished installs
    // (".tmp-…") are no versions and stay.
    for (fs::directory_iterator ns(*cache_directory_, ec); !ec && ns != fs::directory_iterator();
         ns.increment(ec)) {
        // Each level has its own error code, so one unreadable folder ends only its own loop and
        // the others are still measured.
        std::error_code inner;
        for (fs::directory_iterator name(ns->path(), inner);
             !inner && name != fs::directory_iterator(); name.increment(inner)) {
            std::error_code deepest;
            for (fs::directory_iterator version(name->path(), deepest);
                 !deepest && version != fs::directory_iterator(); version.increment(deepest)) {
                if (version->path().filename().string().starts_with('.')) continue;
                if (!version->is_directory(deepest) || version->is_symlink(deepest)) continue;
                uint64_t bytes = directory_bytes(version->path());
                total += bytes;
                versions.push_back({version->path(), version->last_write_time(deepest), bytes});
            }
        }
    }
    if (total <= cache_limit_) return;
    // Oldest use first. With a limit of 100 and sizes 50, 40 and 30 in this order, the total of
    // 120 drops to 70 after one removal and the rest stays.
    std::sort(versions.begin(), versions.end(),
              [](const Version& a, const Version& b) { return a.used < b.used; });
    for (const Version& version : versions) {
        if (total <= cache_limit_) break;
        // The version just installed is about to be used, so it stays even if it alone exceeds the
        // limit.
        if (version.path == keep) continue;
        std::error_code removed;
        fs::remove_all(version.path, removed);
        // A folder that could not be removed still counts in full, so the loop goes on to the next
        // one.
        if (!removed) total -= version.bytes;
    }
}

// Finds the highest version of a package. For the registry's namespace the answer comes from the
// index; for any other it comes from the folder names in the data directory, with no network
// access.
std::expected<syntax::VersionNumber, std::string> PackageStore::latest_version(
    const syntax::VersionlessPackageSpec& spec) const {
    if (spec.namespace_.view() == kRegistryNamespace) {
        std::vector<MinimalPackageInfo> entries;
        {
            // Held during the download, so callers arriving together wait and share one fetch. A
            // failure stores nothing, and the next caller tries again.
            std::lock_guard lock(index_->mutex);
            if (!index_->entries) {
                auto response = downloader_.download(
                    registry_ + "/" + std::string(kRegistryNamespace) + "/index.json",
                    kMaxIndexBytes);
                if (!response) {
                    if (response.error().status == 404)
                        return std::unexpected(
                            std::string("failed to fetch package index (not found)"));
                    return std::unexpected("failed to fetch package index (" +
                                           response.error().text + ")");
                }
                auto read = read_package_index(response->body);
                if (!read) return std::unexpected(std::move(read.error()));
                index_->entries = std::move(*read);
            }
            // Copied while the lock is held, so the search below runs without it.
            entries = *index_->entries;
        }
        std::optional<syntax::VersionNumber> best;
        // The whole list is searched, as nothing here relies on the index being sorted.
        for (const auto& entry : entries)
            if (entry.name == spec.name.view() && (!best || entry.version > *best))
                best = entry.version;
        if (!best) return std::unexpected("failed to find package " + spec.to_string());
        return *best;
    }
    std::optional<syntax::VersionNumber> best;
    if (data_directory_ && safe_spec(spec.namespace_.view(), spec.name.view())) {
        std::error_code ec;
        fs::directory_iterator it(*data_directory_ / (std::string(spec.namespace_.view()) + "/" +
                                                      std::string(spec.name.view())),
                                  ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Folder names that do not parse as a version are passed over.
            auto version = syntax::VersionNumber::parse(it->path().filename().string());
            if (version && (!best || *version > *best)) best = *version;
        }
    }
    // Reached as well when the folder is missing or the name is unsafe, since without a local copy
    // there is nothing to choose from.
    if (!best) return std::unexpected(std::string("please specify the desired version"));
    return *best;
}

}  // namespace quorel::kit
