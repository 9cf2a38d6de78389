/*
 * Replaces a file's content so that a reader finds either the old bytes or the new ones in full.
 * write_file_atomically first clears leftovers of broken-off saves, then writes to a locked
 * temporary file in the target's own folder, syncs it and renames it over the target. The name
 * prefix ties a temporary file to its target, and the lock tells a running save from a dead one.
 */
#include "tarvel/shell/atomic_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace tarvel::shell {
namespace {

std::string system_text(int error_number) {
    return std::strerror(error_number);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A running save holds an exclusive lock on its temporary file until it is
// renamed; a file nobody holds was left by a save that never finished.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // O_NOFOLLOW refuses a symbolic link of that name and O_NONBLOCK keeps a FIFO from hanging
        // the open; LOCK_NB then skips a file that a running save still holds.
        Fd file{::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
        if (file.fd < 0) continue;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(entry.path().c_str());
    }
}

std::string random_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = std::random_device{}();
    std::uint64_t value = seed ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                          counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        suffix += alphabet[value % 36];
        value /= 36;
    }
    return suffix;
}

}  // namespace

std::string save_temporary_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".tarvel-save-";
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string prefix = save_temporary_prefix(target);
    remove_stale_temporaries(folder, prefix);

    std::filesystem::path temporary;
    Fd file;
    for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
        temporary = folder / (prefix + random_suffix());
        // 0666 less the umask, as a newly created document would get.
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is worth another random name; other errors, such as a read-only
        // folder, would just repeat.
        if (file.fd < 0 && errno != EEXIST) return std::unexpected(system_text(errno));
    }
    if (file.fd < 0) return std::unexpected(system_text(EEXIST));
    if (::flock(file.fd, LOCK_EX) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(system_text(error));
    }
    // The error number is passed in by value, because unlink may change errno before the text is
    // made.
    auto fail = [&](int error) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(system_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so the rest is offered again from the new offset.
        ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(file.fd) != 0) return fail(errno);
    // Renamed while still locked, so that no other save takes it for stale.
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace tarvel::shell
