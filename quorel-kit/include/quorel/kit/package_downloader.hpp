#pragma once
// The network side of packages: one HTTPS GET of a registry resource, with
// progress reports for package archives, and the proxy the environment
// names for an address.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel::kit {

// What a progress reporter is shown of a download.
struct DownloadState {
    std::optional<uint64_t> announced_length;
    uint64_t bytes_read = 0;
    std::chrono::steady_clock::time_point started_at;
    // Bytes read in each of the last (up to five) closed one-second
    // intervals, newest first.
    std::vector<uint64_t> recent_samples;
    std::optional<std::chrono::steady_clock::time_point> sample_started_at;
};

class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    virtual void start() = 0;
    virtual void progress(const DownloadState& state) = 0;
    virtual void finish(const DownloadState& state) = 0;
};

// A reporter that reports nothing.
class SilentProgress final : public ProgressReporter {
  public:
    void start() override {}
    void progress(const DownloadState&) override {}
    void finish(const DownloadState&) override {}
};

struct HttpError {
    // Set when the server answered with a status outside 2xx.
    std::optional<long> status;
    std::string text;
};

struct HttpResponse {
    long status = 0;
    std::vector<uint8_t> body;
};

// Limits of one download.
inline constexpr uint64_t kMaxArchiveBytes = uint64_t{64} << 20;
inline constexpr uint64_t kMaxIndexBytes = uint64_t{16} << 20;

// How long one download may take: a whole answer within `overall`, and never
// slower than `floor_bytes_per_second` on average over `floor_window` (so
// that a registry that drips a few bytes a second cannot keep a compilation
// waiting). Connecting has its own 30 s.
struct DownloadDeadlines {
    std::chrono::milliseconds overall{std::chrono::minutes(5)};
    uint64_t floor_bytes_per_second = 8 * 1024;
    std::chrono::seconds floor_window{30};
};

// "Content-Length" read as a decimal number with one optional leading plus
// sign; anything else (or an overflow) is none.
std::optional<uint64_t> parse_content_length(std::string_view value);

enum class ProxyKind { http, socks4, socks4a, socks5 };
struct ProxySetting {
    ProxyKind kind = ProxyKind::http;
    std::string address;  // "scheme://host:port", never with a trailing slash
    friend bool operator==(const ProxySetting&, const ProxySetting&) = default;
};

// Reads one environment variable; none when unset or not valid UTF-8.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
EnvironmentReader process_environment();

// The proxy for `url` by the usual variables: `no_proxy`/`NO_PROXY` (a list
// of hosts separated by commas or blanks, `*` alone for every host) send it
// direct; else `https_proxy`/`HTTPS_PROXY` for https and `http_proxy` for
// http, falling back to `all_proxy`/`ALL_PROXY`. A proxy without a port gets
// 8080; one without a scheme is an HTTP proxy; one with another scheme, or
// that cannot be read, is none (direct).
std::optional<ProxySetting> proxy_for(std::string_view url, const EnvironmentReader& environment);

// One resource at a time over HTTPS (TLS verification always on, at most
// five redirects and those to https only, 30 s to connect, and the
// deadlines above). The environment's proxy variables are read here and
// nowhere else.
class PackageDownloader {
  public:
    PackageDownloader(std::string user_agent, std::optional<std::filesystem::path> certificate_path,
                      EnvironmentReader environment = process_environment());
    PackageDownloader(PackageDownloader&&) noexcept;
    PackageDownloader& operator=(PackageDownloader&&) noexcept;
    ~PackageDownloader();

    const std::string& user_agent() const { return user_agent_; }
    const DownloadDeadlines& deadlines() const { return deadlines_; }
    void set_deadlines(DownloadDeadlines deadlines) { deadlines_ = deadlines; }
    const std::optional<std::filesystem::path>& certificate_path() const {
        return certificate_path_;
    }

    // The whole answer of one GET, at most `limit` bytes of body.
    std::expected<HttpResponse, HttpError> download(std::string_view url,
                                                    uint64_t limit = kMaxIndexBytes) const;
    // The body of one GET, reporting progress: `start` before the request,
    // `progress` whenever a second of reading has passed, `finish` at the end.
    // An announced length above `limit` is refused before the body is read.
    std::expected<std::vector<uint8_t>, HttpError> download_with_progress(
        std::string_view url, ProgressReporter& reporter, uint64_t limit = kMaxArchiveBytes) const;

  private:
    struct Certificate;
    std::string user_agent_;
    std::optional<std::filesystem::path> certificate_path_;
    EnvironmentReader environment_;
    DownloadDeadlines deadlines_;
    std::unique_ptr<Certificate> certificate_;
};

}  // namespace quorel::kit
