/*
 * Fetches files over HTTPS with libcurl, honouring the proxy variables and an optional extra
 * certificate file. A download loads the certificates if a path was given, works out the proxy for
 * the URL, then hands a Transfer to perform, which sets up one libcurl handle and runs it. During
 * the run libcurl calls back into on_header, on_body and on_ssl_context; the first two fill the
 * Transfer, and one that stops the run leaves its reason in refusal. libcurl and OpenSSL are
 * opened at run time, so a missing library becomes an error result instead of a program that
 * cannot start.
 */
#include "quorel/kit/package_downloader.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/utils/loaded_library.hpp"

namespace quorel::kit {
namespace {

// libcurl's calls, found when the first download starts.
struct CurlCalls {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
};

// Found and the library set up once; null when libcurl cannot be loaded or
// lacks one of them.
const CurlCalls* curl_calls() {
    // A function-local static is initialised by one thread while the others wait, so parallel
    // first downloads cannot set libcurl up twice.
    static const CurlCalls* const calls =
        loaded_calls<CurlCalls>(QUOREL_CURL_LIBRARY, [](void* library, CurlCalls& found) {
            // The chain stops at the first call that is missing, so a partly filled table is never
            // reported as complete.
            const bool all = find_loaded_call(library, "curl_global_init", found.global_init) &&
                             find_loaded_call(library, "curl_easy_init", found.easy_init) &&
                             find_loaded_call(library, "curl_easy_cleanup", found.easy_cleanup) &&
                             find_loaded_call(library, "curl_easy_setopt", found.easy_setopt) &&
                             find_loaded_call(library, "curl_easy_getinfo", found.easy_getinfo) &&
                             find_loaded_call(library, "curl_easy_perform", found.easy_perform) &&
                             find_loaded_call(library, "curl_easy_strerror", found.easy_strerror);
            // Global set-up has to come before the first easy_init. Doing it here, inside the
            // static's initialiser, ties it to the lookup, and it is skipped when a call is
            // missing.
            if (all) found.global_init(CURL_GLOBAL_DEFAULT);
            return all;
        });
    return calls;
}

// OpenSSL's calls for the certificates a registry is trusted by, found when
// they are first read. libcurl's own copy of libssl is the one opened here
// once a download has started, so that the context its callback hands over
// is one these calls know.
struct SslCalls {
    decltype(&BIO_new_mem_buf) bio_new_mem_buf;
    decltype(&BIO_free) bio_free;
    decltype(&PEM_read_bio_X509) pem_read_bio_x509;
    decltype(&X509_free) x509_free;
    decltype(&X509_STORE_add_cert) x509_store_add_cert;
    decltype(&ERR_clear_error) err_clear_error;
    decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store;
};

// Null when libcrypto or libssl cannot be loaded or lacks one of them.
const SslCalls* ssl_calls() {
    static const SslCalls* const calls =
        loaded_calls<SslCalls>(QUOREL_CRYPTO_LIBRARY, [](void* crypto, SslCalls& found) {
            // Two libraries are involved: the certificate store of an SSL_CTX is reached through
            // libssl, while the other calls come from libcrypto. Failing to open either one makes
            // the whole table unavailable.
            void* ssl = open_loaded_library(QUOREL_SSL_LIBRARY);
            return ssl && find_loaded_call(crypto, "BIO_new_mem_buf", found.bio_new_mem_buf) &&
                   find_loaded_call(crypto, "BIO_free", found.bio_free) &&
                   find_loaded_call(crypto, "PEM_read_bio_X509", found.pem_read_bio_x509) &&
                   find_loaded_call(crypto, "X509_free", found.x509_free) &&
                   find_loaded_call(crypto, "X509_STORE_add_cert", found.x509_store_add_cert) &&
                   find_loaded_call(crypto, "ERR_clear_error", found.err_clear_error) &&
                   find_loaded_call(ssl, "SSL_CTX_get_cert_store", found.ssl_ctx_get_cert_store);
        });
    return calls;
}

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 sequence pass through
// untouched.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    // Says only that a colon follows the host. What comes after the colon is not looked at, since
    // the one use is to decide whether proxy_for inserts a default port.
    bool has_port = false;
};

// The scheme, host and whether a port is given, of "scheme://[user@]host[:port][/...]".
std::optional<UrlParts> split_url(std::string_view url) {
    // A separator at position 0 would mean an empty scheme, which is refused just like a missing
    // separator.
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = lowered(url.substr(0, sep));
    for (char c : parts.scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    std::string_view rest = url.substr(sep + 3);
    // The path, query and fragment are cut off first, so an '@' or ':' in them cannot be taken for
    // part of the host. When none of the three characters is there, npos keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // User details go before the port is searched for, because a password may follow a colon:
    // "u:p@h:80" becomes "h:80". The last '@' counts, so one inside the password does no harm.
    if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // An IPv6 host is bracketed because it contains colons itself. For "[::1]:8080" the bracket
    // closes at index 4, the host is "::1", and the ':' at index 5 marks a port.
    if (rest.starts_with('[')) {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = lowered(rest.substr(1, close - 1));
        parts.has_port = rest.size() > close + 1 && rest[close + 1] == ':';
    } else {
        std::size_t colon = rest.find(':');
        parts.host = lowered(rest.substr(0, colon));
        parts.has_port = colon != std::string_view::npos;
    }
    if (parts.host.empty()) return std::nullopt;
    return parts;
}

// Gives the value of the first name that is set and not empty. An empty variable counts as unset,
// so the search moves on to the next name.
std::optional<std::string> first_of(const EnvironmentReader& environment,
                                    std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto value = environment(name); value && !value->empty()) return value;
    return std::nullopt;
}

// Tells whether a no_proxy list covers the host. Entries are split at commas, spaces and tabs; "*"
// covers every host, and any other entry covers the host of that name and the hosts below it. The
// host must already be in lower case, as split_url leaves it, because only the entries are lowered
// here.
bool bypassed(const std::string& host, std::string_view list) {
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t end = list.find_first_of(", \t", i);
        if (end == std::string_view::npos) end = list.size();
        std::string entry = lowered(list.substr(i, end - i));
        i = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        // A leading dot makes no difference: ".host" and "host" cover the same names.
        if (entry.front() == '.') entry.erase(0, 1);
        if (host == entry) return true;
        // The character before the matching end must be a dot. With the entry "host", "a.host" has
        // '.' at index 6 - 4 - 1 = 1 and matches, while "myhost" has 'y' there and does not.
        if (host.size() > entry.size() && host.ends_with(entry) &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

// Prefers the text libcurl wrote into the error buffer, which is more specific than the general
// text for the code. The table of calls cannot be null here, since a CURLcode only exists after
// perform has found it.
std::string curl_text(CURLcode code, const char* detail) {
    if (detail && *detail) return detail;
    return curl_calls()->easy_strerror(code);
}

}  // namespace

// Reads a decimal length, with one leading '+' allowed. Empty text, a sign alone, any other
// character or a number too large for 64 bits gives nothing, and on_header then treats the length
// as not announced.
std::optional<uint64_t> parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // Both steps are checked because either can overflow. For 18446744073709551616 the
        // multiplication still fits, giving 18446744073709551610, and it is adding the 6 that
        // fails.
        if (__builtin_mul_overflow(n, uint64_t{10}, &n) ||
            __builtin_add_overflow(n, uint64_t(c - '0'), &n))
            return std::nullopt;
    }
    return n;
}

// Reads the real environment; a value that is not valid UTF-8 counts as unset. The text is copied
// into a string because a later change to the environment may invalidate the pointer getenv
// returned.
EnvironmentReader process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    };
}

// Chooses the proxy for one URL, or nothing for a direct connection. The no_proxy list is checked
// first and wins over every proxy variable; then the variable for the URL's scheme is read, and
// all_proxy only if that gave nothing. Lower-case names are tried before upper-case ones.
std::optional<ProxySetting> proxy_for(std::string_view url, const EnvironmentReader& environment) {
    auto target = split_url(url);
    if (!target) return std::nullopt;
    if (auto list = first_of(environment, {"no_proxy", "NO_PROXY"});
        list && bypassed(target->host, *list))
        return std::nullopt;
    std::optional<std::string> proxy;
    // For plain http only the lower-case name is read. Under CGI a request's Proxy header arrives
    // as HTTP_PROXY, so that name need not come from the user's settings.
    if (target->scheme == "https")
        proxy = first_of(environment, {"https_proxy", "HTTPS_PROXY"});
    else if (target->scheme == "http")
        proxy = first_of(environment, {"http_proxy"});
    if (!proxy) proxy = first_of(environment, {"all_proxy", "ALL_PROXY"});
    if (!proxy) return std::nullopt;

    std::string address = *proxy;
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (address.find("://") == std::string::npos) address = "http://" + address;
    auto parts = split_url(address);
    if (!parts) return std::nullopt;
    ProxySetting setting;
    if (parts->scheme == "http")
        setting.kind = ProxyKind::http;
    else if (parts->scheme == "socks4")
        setting.kind = ProxyKind::socks4;
    else if (parts->scheme == "socks4a")
        setting.kind = ProxyKind::socks4a;
    else if (parts->scheme == "socks5" || parts->scheme == "socks")
        setting.kind = ProxyKind::socks5;
    else
        return std::nullopt;
    // "socks" is rewritten as "socks5" before the port is placed, so that the offsets below are
    // taken from the final text.
    if (parts->scheme == "socks") address = "socks5" + address.substr(address.find("://"));
    if (!parts->has_port) {
        // The port goes after the host, before any path the address carries.
        std::size_t host_end = address.find_first_of("/?#", address.find("://") + 3);
        if (host_end == std::string::npos) host_end = address.size();
        address.insert(host_end, ":8080");
    }
    setting.address = std::move(address);
    return setting;
}

// The trusted certificates of `certificate_path`, loaded on the first
// request that needs them; a failed load is tried again next time.
struct PackageDownloader::Certificate {
    // Held for the whole of load, so parallel downloads read the file once and the later ones find
    // it loaded. After a successful load the vector stays unchanged until destruction, which is
    // what lets a transfer read it without the lock.
    std::mutex mutex;
    // Owned here: each entry is released in the destructor, so transfers must finish before the
    // downloader goes away.
    std::vector<X509*> certificates;
    bool loaded = false;

    ~Certificate() {
        // Certificates are only read once the calls were found.
        for (X509* c : certificates) ssl_calls()->x509_free(c);
    }

    // Reads every certificate in the file. The members change only at the very end, so any failure
    // leaves the object as it was, ready for another try.
    std::expected<void, std::string> load(const std::filesystem::path& path) {
        std::lock_guard lock(mutex);
        if (loaded) return {};
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::unexpected("cannot read certificate file " + path.string());
        std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!is_valid_utf8(pem))
            return std::unexpected(std::string("PEM representation contains non-UTF-8 bytes"));
        const SslCalls* ssl = ssl_calls();
        if (!ssl)
            return std::unexpected(std::string("OpenSSL could not be loaded (" QUOREL_CRYPTO_LIBRARY
                                               ", " QUOREL_SSL_LIBRARY ")"));
        // The BIO reads straight from the string's memory without copying it, so the string has to
        // stay alive and unchanged until the BIO is freed.
        BIO* bio = ssl->bio_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        if (!bio) return std::unexpected(std::string("cannot read certificate"));
        std::vector<X509*> read;
        // Each call continues where the last one stopped, so a file with three certificates gives
        // three entries. The loop ends at the first call that yields none.
        while (X509* cert = ssl->pem_read_bio_x509(bio, nullptr, nullptr, nullptr))
            read.push_back(cert);
        ssl->bio_free(bio);
        if (read.empty()) return std::unexpected("no PEM certificate in " + path.string());
        certificates = std::move(read);
        loaded = true;
        return {};
    }
};

PackageDownloader::PackageDownloader(std::string user_agent,
                                     std::optional<std::filesystem::path> certificate_path,
                                     EnvironmentReader environment)
    : user_agent_(std::move(user_agent)),
      certificate_path_(std::move(certificate_path)),
      environment_(std::move(environment)),
      certificate_(std::make_unique<Certificate>()) {}
// The moves and the destructor are defined here because Certificate is a complete type only in
// this source, and destroying the owned one needs that. A moved-from downloader has no Certificate
// left, so it should only be assigned to or destroyed.
PackageDownloader::PackageDownloader(PackageDownloader&&) noexcept = default;
PackageDownloader& PackageDownloader::operator=(PackageDownloader&&) noexcept = default;
PackageDownloader::~PackageDownloader() = default;

namespace {

// What one transfer collects, shared by the callbacks.
struct Transfer {
    // Largest body accepted, in bytes.
    uint64_t limit = 0;
    ProgressReporter* reporter = nullptr;
    DownloadState state;
    // Bytes received since the current sample began; set back to zero when the sample is stored.
    uint64_t interval_bytes = 0;
    long status = 0;
    // Content-Length of the latest response, or nothing when it was absent or unreadable.
    std::optional<uint64_t> announced;
    // Keeps begin_body to one run per transfer, whether on_body or perform gets there first.
    bool body_started = false;
    std::vector<uint8_t> body;
    std::optional<HttpError> refusal;  // why a callback stopped the transfer
    // Borrowed from the handle in perform and valid only while that function runs. begin_body
    // needs it to ask for the status.
    CURL* curl = nullptr;
};

// Receives one header line at a time, the status line included, not NUL-terminated. Returning
// anything but the full byte count makes libcurl abort, so lines of no interest return it too.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect): forget the previous headers.
        t.announced.reset();
        return size * count;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    if (lowered(line.substr(0, colon)) == "content-length") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        // A value that cannot be parsed clears the length instead of failing the transfer; the
        // limit is then enforced by on_body alone.
        t.announced = parse_content_length(value);
    }
    return size * count;
}

// Called before the first byte of the final response's body is kept.
bool begin_body(Transfer& t) {
    // Set before the checks, so a refused response is not examined a second time.
    t.body_started = true;
    // The status is asked for here and not in on_header because redirects have been followed by
    // now, so it belongs to the response whose body is kept.
    curl_calls()->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
    // This is the refusal that carries a status. The package store relies on it to tell a 404 from
    // other failures.
    if (t.status < 200 || t.status > 299) {
        t.refusal = HttpError{t.status, "HTTP status " + std::to_string(t.status)};
        return false;
    }
    // Turns down a response that is too large before any of its body is stored.
    if (t.announced && *t.announced > t.limit) {
        t.refusal = HttpError{std::nullopt, "response of " + std::to_string(*t.announced) +
                                                " bytes is larger than the limit of " +
                                                std::to_string(t.limit >> 20) + " MiB"};
        return false;
    }
    t.state.announced_length = t.announced;
    // The clock starts with the body, so connecting and redirects do not count towards the
    // download's speed.
    t.state.started_at = std::chrono::steady_clock::now();
    // Never more than the limit, whatever the server announces.
    t.body.reserve(
        static_cast<std::size_t>(std::min<uint64_t>(t.announced.value_or(8192), t.limit)));
    return true;
}

// Receives the body piece by piece. Returning CURL_WRITEFUNC_ERROR stops the transfer, and perform
// then reports the refusal stored here instead of libcurl's own error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t.body_started && !begin_body(t)) return CURL_WRITEFUNC_ERROR;
    if (n == 0) return 0;
    // Checked on every piece because the length may be unannounced. With a limit of 10, 8 bytes
    // stored and 3 arriving, 11 is too many and none of the 3 is kept.
    if (t.body.size() + n > t.limit) {
        t.refusal = HttpError{std::nullopt, "response is larger than the limit of " +
                                                std::to_string(t.limit >> 20) + " MiB"};
        return CURL_WRITEFUNC_ERROR;
    }
    t.body.insert(t.body.end(), reinterpret_cast<const uint8_t*>(data),
                  reinterpret_cast<const uint8_t*>(data) + n);
    t.state.bytes_read += n;
    t.interval_bytes += n;
    auto now = std::chrono::steady_clock::now();
    if (!t.state.sample_started_at) t.state.sample_started_at = now;
    // Samples close only when data arrives, at the first piece that comes a second or more after
    // the sample began. A sample can therefore span more than one second.
    if (now - *t.state.sample_started_at >= std::chrono::seconds(1)) {
        // Holds the five newest samples with the newest in front: adding 6 to 5 4 3 2 1 gives 6 5
        // 4 3 2.
        if (t.state.recent_samples.size() == 5) t.state.recent_samples.pop_back();
        t.state.recent_samples.insert(t.state.recent_samples.begin(), t.interval_bytes);
        if (t.reporter) t.reporter->progress(t.state);
        t.state.sample_started_at = now;
        t.interval_bytes = 0;
    }
    return n;
}

// Called by libcurl after it has set up a TLS context and before the handshake, so the added
// certificates count for that connection. The store takes its own reference to each one, and the
// vector keeps its own.
CURLcode on_ssl_context(CURL*, void* ssl_context, void* user) {
    const auto& certificates = *static_cast<const std::vector<X509*>*>(user);
    // Certificates to add were read with these calls.
    const SslCalls& ssl = *ssl_calls();
    X509_STORE* store = ssl.ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    if (!store) return CURLE_SSL_CERTPROBLEM;
    for (X509* cert : certificates) {
        // Added beside the default roots, never in their place. A certificate
        // already in the store is no failure.
        if (ssl.x509_store_add_cert(store, cert) != 1) ssl.err_clear_error();
    }
    return CURLE_OK;
}

// Rounds to tenths of a second and drops a zero tenth: 1250 ms gives 13 tenths and "1.3 s", 30000
// ms gives "30 s".
std::string seconds_text(std::chrono::milliseconds span) {
    auto tenths = (span.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// Owns one easy handle, so each early return in perform still cleans it up. The handle may be
// null, which perform checks before using it.
struct CurlHandle {
    explicit CurlHandle(const CurlCalls& calls) : calls(calls), curl(calls.easy_init()) {}
    ~CurlHandle() {
        if (curl) calls.easy_cleanup(curl);
    }
    const CurlCalls& calls;
    CURL* curl;
};

// Runs one request to its end and turns each kind of failure into an HttpError. The body and
// status arrive in the transfer, which must be fresh, as its flags and counters are not reset
// here.
std::expected<void, HttpError> perform(const std::string& url, const std::string& user_agent,
                                       const std::optional<ProxySetting>& proxy,
                                       const std::vector<X509*>* certificates,
                                       const DownloadDeadlines& deadlines, Transfer& transfer) {
    const CurlCalls* calls = curl_calls();
    if (!calls)
        return std::unexpected(
            HttpError{std::nullopt, "libcurl could not be loaded (" QUOREL_CURL_LIBRARY ")"});
    CurlHandle handle(*calls);
    if (!handle.curl)
        return std::unexpected(HttpError{std::nullopt, "cannot start an HTTP client"});
    CURL* c = handle.curl;
    transfer.curl = c;
    // Starts out empty, so curl_text can tell whether libcurl wrote anything. It must stay in
    // place while the transfer runs.
    char detail[CURL_ERROR_SIZE] = {};
    calls->easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    calls->easy_setopt(c, CURLOPT_URL, url.c_str());
    calls->easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    calls->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only https is accepted, for the first URL and for redirects alike, so a redirect cannot lead
    // to an unencrypted address.
    calls->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    calls->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    calls->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    calls->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    calls->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    calls->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    calls->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    calls->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlines.overall.count()));
    // Together with the next option this stops a stalled transfer: one that stays below the floor
    // for the whole window, counted in seconds, ends as timed out.
    calls->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT,
                       static_cast<long>(deadlines.floor_bytes_per_second));
    calls->easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(deadlines.floor_window.count()));
    // Always set, so that libcurl never reads the proxy variables itself.
    calls->easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->address.c_str() : "");
    // Whether the host bypasses the proxy was already settled by proxy_for. An empty list
    // overrides libcurl's own reading of no_proxy.
    calls->easy_setopt(c, CURLOPT_NOPROXY, "");
    // The kinds differ in who looks up the host name: SOCKS4 and SOCKS5 as set here resolve it on
    // this machine, SOCKS4A leaves it to the proxy.
    if (proxy) {
        long kind = CURLPROXY_HTTP;
        switch (proxy->kind) {
            case ProxyKind::http:
                kind = CURLPROXY_HTTP;
                break;
            case ProxyKind::socks4:
                kind = CURLPROXY_SOCKS4;
                break;
            case ProxyKind::socks4a:
                kind = CURLPROXY_SOCKS4A;
                break;
            case ProxyKind::socks5:
                kind = CURLPROXY_SOCKS5;
                break;
        }
        calls->easy_setopt(c, CURLOPT_PROXYTYPE, kind);
    }
    if (certificates) {
        calls->easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
        calls->easy_setopt(c, CURLOPT_SSL_CTX_DATA, certificates);
    }
    calls->easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    calls->easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    calls->easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    calls->easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    auto started = std::chrono::steady_clock::now();
    CURLcode code = calls->easy_perform(c);
    // Must come before the code is examined: a callback that stops the run shows up as a plain
    // write error, which would hide the HTTP status or the size limit.
    if (transfer.refusal) return std::unexpected(*transfer.refusal);
    // libcurl uses one code for several timeouts. The elapsed time identifies the overall one and
    // the start of the message the slow one; the rest, such as the connect timeout, fall through
    // to libcurl's text.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        if (std::chrono::steady_clock::now() - started >= deadlines.overall)
            return std::unexpected(HttpError{
                std::nullopt, "download did not finish within " + seconds_text(deadlines.overall)});
        if (std::string_view(detail).starts_with("Operation too slow"))
            return std::unexpected(HttpError{
                std::nullopt, "download slower than " +
                                  std::to_string(deadlines.floor_bytes_per_second) +
                                  " bytes a second for " + seconds_text(deadlines.floor_window)});
    }
    if (code != CURLE_OK) return std::unexpected(HttpError{std::nullopt, curl_text(code, detail)});
    // An empty body calls no write callback: check the status here.
    if (!transfer.body_started && !begin_body(transfer)) return std::unexpected(*transfer.refusal);
    return {};
}

}  // namespace

// Fetches into memory without reporting progress. The proxy variables are read again on each call,
// while the certificates are kept after the first successful load.
std::expected<HttpResponse, HttpError> PackageDownloader::download(std::string_view url,
                                                                   uint64_t limit) const {
    Transfer transfer;
    transfer.limit = limit;
    const std::vector<X509*>* certificates = nullptr;
    if (certificate_path_) {
        auto loaded = certificate_->load(*certificate_path_);
        if (!loaded) return std::unexpected(HttpError{std::nullopt, loaded.error()});
        certificates = &certificate_->certificates;
    }
    std::string address(url);
    auto done = perform(address, user_agent_, proxy_for(address, environment_), certificates,
                        deadlines_, transfer);
    if (!done) return std::unexpected(done.error());
    return HttpResponse{transfer.status, std::move(transfer.body)};
}

std::expected<std::vector<uint8_t>, HttpError> PackageDownloader::download_with_progress(
    std::string_view url, ProgressReporter& reporter, uint64_t limit) const {
    // Reported before the certificates are read, so a failure of any kind leaves a start with no
    // matching finish.
    reporter.start();
    Transfer transfer;
    transfer.limit = limit;
    transfer.reporter = &reporter;
    const std::vector<X509*>* certificates = nullptr;
    if (certificate_path_) {
        auto loaded = certificate_->load(*certificate_path_);
        if (!loaded) return std::unexpected(HttpError{std::nullopt, loaded.error()});
        certificates = &certificate_->certificates;
    }
    std::string address(url);
    auto done = perform(address, user_agent_, proxy_for(address, environment_), certificates,
                        deadlines_, transfer);
    if (!done) return std::unexpected(done.error());
    // Hands over the final totals, including bytes of a last sample that was too short to be
    // reported.
    reporter.finish(transfer.state);
    // The move is needed because the body is a member, not a local variable of its own; without it
    // the whole download would be copied.
    return std::move(transfer.body);
}

}  // namespace quorel::kit
