/*
 * Answers what a compilation asks of its surroundings: sources, attached and package files, the
 * date, and the place a span points to. parse_main comes first and reuses the file kept from an
 * earlier request where it can; the constructor takes its result over with the attached files.
 * During the compile, source asks file for any id but the main one, and file asks read_file, both
 * keeping the first answer, failures included, under the file id. One mutex guards both caches but
 * is free while files are read and parsed, so threads do not wait on each other's loads.
 */
#include "tarvel/quorel/request_host.hpp"

#include "tarvel/quorel/error_report.hpp"

#include "quorel/driver/library.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/syntax/file_id_table.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <utility>

namespace tarvel {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

using quorel::FileLoadError;

// Attached files are looked up by their normalised project path without its
// root separator, backslashes read as slashes.
std::string rootless(std::string_view path) {
    std::string name(quorel::syntax::ProjectPath::normalize(path).as_rootless());
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::optional<CalendarDate> date_of(std::int64_t year, unsigned month, unsigned day) {
    // The bound also makes the narrowing to 32 bits below lossless.
    if (year < -9999 || year > 9999) return std::nullopt;
    return CalendarDate{static_cast<std::int32_t>(year), month, day};
}

// Days since 1970-01-01 to a proleptic Gregorian date (era arithmetic, exact
// for every 64-bit day count that reaches here).
std::optional<CalendarDate> civil_from_days(std::int64_t days) {
    // 2^40 days is about three billion years, so no date that date_of accepts is lost, and the
    // sums below cannot overflow.
    if (days > (std::int64_t{1} << 40) || days < -(std::int64_t{1} << 40)) return std::nullopt;
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and does not
    // disturb the month arithmetic.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so negative days are
    // lowered first: -1 gives era -1 and day 146096 within it.
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    // Leap days are taken out before dividing by 365. For 1970-01-01, days is 719468, era 4 and
    // doe 135080; yoe is (135080 - 92 + 3 - 0) / 365 = 369 and doy 306.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. With doy 306 it is 10, which gives day 1 and month 1;
    // January and February belong to the next calendar year, so the year is 369 + 1600 + 1 = 1970.
    std::int64_t mp = (5 * doy + 2) / 153;
    auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return date_of(year, month, day);
}

// Rounds down where plain division rounds towards zero: one second before the epoch, -1 / 86400,
// must be day -1, not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

FileLoadError io_error(int error_number, const std::filesystem::path& path) {
    return quorel::file_error_from_io(quorel::IoError::from_errno(error_number), path.string());
}

// The whole file at `path`; a directory is refused as one.
quorel::FileLoadResult<quorel::Bytes> read_disk_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error(errno, path));
    // Closes the descriptor on every return below. The error value is built before this destructor
    // runs, so close cannot change the errno it reads.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(io_error(errno, path));
    // A directory can be opened read-only, so it has to be recognised here to get its own error.
    if (S_ISDIR(info.st_mode)) return std::unexpected(FileLoadError{FileLoadError::IsDirectory{}});
    std::vector<std::uint8_t> data;
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // reports 0 or grows meanwhile is still read to its end.
    if (info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; it is simply tried again.
            if (errno == EINTR) continue;
            return std::unexpected(io_error(errno, path));
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    return quorel::bytes_from_vector(std::move(data));
}

std::string display_path(quorel::FileId id) {
    if (id.package()) return id.package()->to_string() + id.path().text();
    return std::string(id.path().as_rootless());
}

}  // namespace

// The date at an offset of whole hours from UTC. At 82800 seconds (23:00) with 2 hours, the
// instant is 90000, which is day 1: 1970-01-02. An offset too large for 64-bit seconds gives no
// date instead of wrapping.
std::optional<CalendarDate> utc_date_after(std::int64_t unix_seconds, std::int64_t hours) {
    std::int64_t shift, instant;
    if (__builtin_mul_overflow(hours, std::int64_t{3600}, &shift)) return std::nullopt;
    if (__builtin_add_overflow(unix_seconds, shift, &instant)) return std::nullopt;
    return civil_from_days(floor_div(instant, seconds_per_day));
}

std::optional<CalendarDate> local_date_at(std::time_t unix_seconds) {
    std::tm local{};
    if (localtime_r(&unix_seconds, &local) == nullptr) return std::nullopt;
    return date_of(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday));
}

namespace {

// The editor sends the whole text with every request, most often as it was
// or changed within a paragraph: the last main file is kept, so that the
// next one parses only the paragraphs that changed (the same text not at
// all). It goes as the memo caches' entries go, so that a compile with
// nothing cached parses the whole text.
class LastMain final : public quorel::memo_detail::CacheBase {
  public:
    LastMain() { register_cache(); }
    ~LastMain() override { unregister(); }

    // Hands out a copy, so that the caller can compare and reparse without holding the lock.
    std::optional<quorel::syntax::SourceFile> get() {
        std::lock_guard guard(lock_);
        return source_;
    }
    // The file kept before, for the caller to drop.
    std::optional<quorel::syntax::SourceFile> keep(quorel::syntax::SourceFile source) {
        std::lock_guard guard(lock_);
        // Marks the file as used in this generation, which evict measures its age against.
        last_used_ = quorel::memo_detail::current_generation();
        return std::exchange(source_, std::move(source));
    }
    void evict(uint64_t generation, uint64_t max_age) override {
        // The generations are unsigned: without this return, generation 3 less a max_age of 5
        // would wrap to a huge number and drop a fresh file.
        if (generation < max_age) return;
        // Declared before the guard, so it is destroyed after the lock is released, and freeing a
        // large tree does not hold up get or keep.
        std::optional<quorel::syntax::SourceFile> dropped;
        std::lock_guard guard(lock_);
        // At generation 10 with max_age 3, a file last used in generation 6 goes and one used in 7
        // stays.
        if (last_used_ < generation - max_age) dropped = std::exchange(source_, std::nullopt);
    }

  private:
    std::mutex lock_;
    std::optional<quorel::syntax::SourceFile> source_;
    uint64_t last_used_ = 0;
};

}  // namespace

RequestHost::ParsedMain RequestHost::parse_main(std::string_view source) {
    static quorel::NoDestructor<LastMain> last;
    const quorel::FileId id = *quorel::FileId::intern(
        std::nullopt, quorel::syntax::ProjectPath::normalize(RequestHost::main_path));
    std::optional<quorel::syntax::SourceFile> previous = last->get();
    // The same text again is the file kept, without a copy of the text.
    if (previous && previous->id() == id && previous->text() == source) {
        // Kept again even though nothing changed, to renew its generation; otherwise a text that
        // stays the same would age out.
        std::optional<quorel::syntax::SourceFile> replaced = last->keep(*previous);
        return ParsedMain{std::move(*previous), std::move(replaced)};
    }
    quorel::syntax::SourceFile made =
        previous && previous->id() == id
            ? quorel::syntax::SourceFile::reparsed(*previous, quorel::SharedString(source))
            : quorel::syntax::SourceFile(id, quorel::SharedString(source));
    // Another request may have stored its file since get, so what comes back here need not be
    // previous.
    std::optional<quorel::syntax::SourceFile> replaced = last->keep(made);
    return ParsedMain{std::move(made), std::move(replaced)};
}

RequestHost::RequestHost(std::string source, RequestFiles files, const FontSet& fonts,
                         PackageDirectory packages, const quorel::StandardLibrary* library)
    : RequestHost(parse_main(source), std::move(files), fonts, std::move(packages), library) {}

// The replaced file is held as a member, so this host's reference to it goes with the host and not
// in the middle of the request.
RequestHost::RequestHost(ParsedMain main, RequestFiles files, const FontSet& fonts,
                         PackageDirectory packages, const quorel::StandardLibrary* library)
    : replaced_main_(std::move(main.replaced)),
      main_(std::move(main.main)),
      fonts_(fonts),
      packages_(std::move(packages)),
      library_(library) {
    // Names become keys as they came, while read_file looks up normalised rootless names; a name
    // must already have that form to be found.
    for (auto& [name, bytes] : files)
        files_.insert_or_assign(name, quorel::bytes_from_vector(std::move(bytes)));
}

const quorel::StandardLibrary& RequestHost::library() const {
    return library_ ? *library_ : quorel::default_library();
}

// Project files come from the attached files alone; the disk is read only for a package whose
// location is a directory.
quorel::FileLoadResult<quorel::Bytes> RequestHost::read_file(quorel::FileId id) const {
    if (const auto& package = id.package()) {
        if (!packages_)
            return std::unexpected(FileLoadError{FileLoadError::Package{
                quorel::PackageLoadError::not_found(quorel::SharedString(package->to_string()))}});
        auto location = packages_(*package);
        if (!location)
            return std::unexpected(FileLoadError{FileLoadError::Package{location.error()}});
        if (const auto* embedded = std::get_if<const quorel::kit::EmbeddedPackage*>(&*location)) {
            // Resolved against a stand-in root only to refuse paths that climb out.
            if (!id.path().resolve("/"))
                return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
            auto text = (*embedded)->file(rootless(id.path().text()));
            if (!text)
                return std::unexpected(
                    FileLoadError{FileLoadError::NotFound{quorel::SharedString(display_path(id))}});
            return quorel::bytes_from_string(std::string(*text));
        }
        auto path = id.path().resolve(std::get<std::filesystem::path>(*location));
        // No path means that it would leave the package's directory.
        if (!path) return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
        return read_disk_file(*path);
    }
    std::string name = rootless(id.path().text());
    if (auto found = files_.find(name); found != files_.end()) return found->second;
    return std::unexpected(FileLoadError{FileLoadError::NotFound{quorel::SharedString(name)}});
}

quorel::FileLoadResult<quorel::Bytes> RequestHost::file(quorel::FileId id) const {
    {
        // The braces end the lock before the read. A stored failure is returned as well, so a
        // missing file is not looked for twice.
        std::lock_guard lock(mutex_);
        if (auto found = bytes_.find(id.value); found != bytes_.end()) return found->second;
    }
    // Read without the lock: a package may have to be downloaded first. Two
    // threads may both read; the first answer stays.
    auto bytes = read_file(id);
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing entry alone, so threads that raced all return the same bytes.
    return bytes_.try_emplace(id.value, std::move(bytes)).first->second;
}

quorel::FileLoadResult<quorel::syntax::SourceFile> RequestHost::source(quorel::FileId id) const {
    if (id == main_.id()) return main_;
    {
        std::lock_guard lock(mutex_);
        if (auto found = sources_.find(id.value); found != sources_.end()) return found->second;
    }
    quorel::FileLoadResult<quorel::syntax::SourceFile> result =
        [&]() -> quorel::FileLoadResult<quorel::syntax::SourceFile> {
        // file locks mutex_ itself, so it must be called while this thread does not hold it.
        auto bytes = file(id);
        if (!bytes) return std::unexpected(bytes.error());
        std::span<const std::uint8_t> data = quorel::bytes_data(*bytes);
        std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        // Checked here and not in file, which also serves binary data such as images.
        if (!quorel::is_valid_utf8(text))
            return std::unexpected(FileLoadError{FileLoadError::InvalidUtf8{}});
        return quorel::syntax::SourceFile(id, quorel::SharedString(text));
    }();
    std::lock_guard lock(mutex_);
    return sources_.try_emplace(id.value, std::move(result)).first->second;
}

// With an offset the date is counted from UTC; without one it follows the machine's time zone.
std::optional<quorel::HostDate> RequestHost::today(std::optional<std::int64_t> offset_hours) const {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::optional<CalendarDate> date =
        offset_hours ? utc_date_after(static_cast<std::int64_t>(now), *offset_hours)
                     : local_date_at(now);
    if (!date) return std::nullopt;
    return quorel::HostDate{date->year, static_cast<std::uint8_t>(date->month),
                            static_cast<std::uint8_t>(date->day)};
}

std::optional<ReportLocation> RequestHost::locate(quorel::syntax::NodeSpan span) const {
    auto id = span.file_id();
    // An id this process never handed out names no file.
    if (!id || quorel::syntax::FileIdTable::global().lookup(*id) == nullptr) return std::nullopt;
    auto file = source(*id);
    if (!file) return std::nullopt;
    // A span may carry its byte range itself; otherwise the node is looked up in the parsed file.
    auto range = span.raw_range();
    if (!range) range = file->range_of(span);
    if (!range) return std::nullopt;
    return place_in_text(display_path(*id), file->text(), range->first);
}

const quorel::kit::PackageStore& process_package_store() {
    // Built on first need, never torn down: a compilation may still be
    // reading a package when the process ends.
    static const quorel::NoDestructor<quorel::kit::PackageStore> store(
        std::nullopt, std::nullopt,
        quorel::kit::PackageDownloader("tarvel", quorel::kit::package_certificate_setting()));
    return store.get();
}

// The store is first touched when the returned function is called, so a document that asks for no
// package does not build it.
PackageDirectory process_package_directory() {
    return [](const quorel::syntax::PackageSpec& spec) {
        quorel::kit::SilentProgress silent;
        return process_package_store().locate_package(spec, silent);
    };
}

}  // namespace tarvel
