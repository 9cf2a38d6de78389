/*
 * Tests how packages are found, downloaded, unpacked, cached and evicted, and how the downloader
 * picks proxies, enforces limits and checks certificates. Store tests build a Fixture, script
 * answers on its loopback registry, ask the store for a package, then check the returned folder or
 * message, the request counts and what the cache holds. Downloader tests leave the store out and
 * call PackageDownloader against a registry of their own, while parsing helpers are called
 * directly. Answers have to be scripted before the request that needs them, because an unscripted
 * path answers 404, and several tests use that 404 on purpose.
 */
#include "quorel/kit/package_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "registry_support.hpp"

namespace quorel::kit {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::LoopbackRegistry;
using testing::TempDir;

// No proxy variables and no home: nothing of the machine's environment.
EnvironmentReader empty_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// The map moves into the returned reader, which therefore owns its variables and can outlive the
// caller's argument. A name that is not in the map reads as unset, which differs from a variable
// set to an empty string.
EnvironmentReader environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// The parse result is dereferenced without a check, so `text` must be a well-formed spec such as
// `@preview/demo:1.2.3`.
syntax::PackageSpec spec(std::string_view text) {
    return *syntax::PackageSpec::parse(text);
}

// Tests compare this text, often in full, so a change of wording in package_error_message shows up
// as failures here.
std::string message_of(const PackageLoadError& error) {
    return package_error_message(error).str();
}

// Counts add up over the recorder's whole life, and `last` is replaced by progress and finish but
// not by start. When one recorder serves two downloads, check its state before the second begins.
struct Recorder final : ProgressReporter {
    int starts = 0, progresses = 0, finishes = 0;
    DownloadState last;
    void start() override { ++starts; }
    void progress(const DownloadState& state) override {
        ++progresses;
        last = state;
    }
    void finish(const DownloadState& state) override {
        ++finishes;
        last = state;
    }
};

// A store over temporary folders that trusts the loopback registry.
struct Fixture {
    // Declaration order matters: the store's initialiser reads the registry's address and
    // certificate and both folder paths, so these members must come first. Destruction runs the
    // other way, so the store goes before the server and the folders it uses.
    LoopbackRegistry registry;
    TempDir cache, data;
    PackageStore store{cache.path(), data.path(),
                       PackageDownloader("tarvel", registry.certificate(), empty_environment()),
                       registry.base(), empty_environment()};

    // Each call has its own reporter, so two threads can call this without sharing one.
    std::expected<fs::path, PackageLoadError> prepare(std::string_view text) {
        SilentProgress silent;
        return store.prepare_package(spec(text), silent);
    }
    // Searches the cache at every depth. The prefix has to match the store's temporary names, or
    // the check would pass without testing anything.
    bool leftovers() const {
        for (const auto& entry : fs::recursive_directory_iterator(cache.path()))
            if (entry.path().filename().string().starts_with(".tmp-")) return true;
        return false;
    }
};

// The `big` archives carry this text too, although their name and versions differ from it, so
// those tests rely on prepare_package not comparing the manifest with the spec.
const std::string kManifest =
    "[package]\nname = \"demo\"\nversion = \"1.2.3\"\nentrypoint = \"lib.qrl\"\n";

TEST(PackageStore, LocalFoldersAnswerWithoutARequest) {
    Fixture f;
    // The same version exists in both folders, so the returned path shows which one is searched
    // first: the data folder.
    fs::create_directories(f.data / "preview/demo/1.0.0");
    fs::create_directories(f.cache / "preview/demo/1.0.0");
    fs::create_directories(f.cache / "preview/empty/2.0.0");  // empty: still installed
    auto data = f.prepare("@preview/demo:1.0.0");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, f.data / "preview/demo/1.0.0");
    EXPECT_EQ(*f.prepare("@preview/empty:2.0.0"), f.cache / "preview/empty/2.0.0");
    EXPECT_EQ(message_of(f.prepare("@local/x:1.0.0").error()),
              "package not found (searched for @local/x:1.0.0)");
    // The total includes requests answered with 404, so even a lookup of an unscripted path would
    // show here. The miss in the `local` namespace sent none.
    EXPECT_EQ(f.registry.total(), 0);

    // Without a cache folder nothing is downloaded.
    PackageStore no_cache(std::nullopt, std::nullopt,
                          PackageDownloader("tarvel", std::nullopt, empty_environment()),
                          f.registry.base(), empty_environment());
    EXPECT_FALSE(no_cache.cache_directory() || no_cache.data_directory());
    SilentProgress silent;
    EXPECT_EQ(message_of(no_cache.prepare_package(spec("@preview/demo:1.0.0"), silent).error()),
              "package not found (searched for @preview/demo:1.0.0)");
    EXPECT_EQ(f.registry.total(), 0);
}

TEST(PackageStore, StandInsAnswerAfterTheDataFolderAndBeforeTheNetwork) {
    Fixture f;
    SilentProgress silent;
    for (std::string_view text : {"@preview/fletcher:0.5.8", "@preview/shadowed:0.3.0",
                                  "@preview/marginalia:0.3.1", "@preview/hydra:0.6.2"}) {
        auto located = f.store.locate_package(spec(text), silent);
        ASSERT_TRUE(located) << text;
        // The result is a variant: a pointer to an embedded package here, a folder path for the
        // user's copy below. get_if gives null for the other alternative, so a package from the
        // wrong source fails the assertion instead of throwing.
        auto* embedded = std::get_if<const EmbeddedPackage*>(&*located);
        ASSERT_NE(embedded, nullptr) << text;
        auto manifest = (*embedded)->file("quorel.toml");
        ASSERT_TRUE(manifest) << text;
        EXPECT_TRUE(manifest->contains("entrypoint = \"lib.qrl\"")) << text;
        EXPECT_TRUE((*embedded)->file("lib.qrl")) << text;
        EXPECT_FALSE((*embedded)->file("missing.qrl")) << text;
    }
    EXPECT_EQ(f.registry.total(), 0);
    // Embedded packages are answered from memory; locating them writes nothing to the cache.
    EXPECT_TRUE(fs::is_empty(f.cache.path()));

    // A user's own copy wins; any other version is the registry's.
    fs::create_directories(f.data / "preview/fletcher/0.5.8");
    // The user's folder is empty, so its existence alone is enough to win over the embedded
    // package.
    auto own = f.store.locate_package(spec("@preview/fletcher:0.5.8"), silent);
    ASSERT_TRUE(own);
    EXPECT_EQ(std::get<fs::path>(*own), f.data / "preview/fletcher/0.5.8");
    // Version 0.5.9 is not embedded, so the registry is asked. Its path is unscripted and the
    // lookup fails, but the single counted request shows that the network was tried.
    EXPECT_FALSE(f.store.locate_package(spec("@preview/fletcher:0.5.9"), silent));
    EXPECT_EQ(f.registry.count("/preview/fletcher-0.5.9.tar.gz"), 1);
}

TEST(PackageStore, DownloadsAndUnpacksARegistryPackageOnce) {
    Fixture f;
    // The entries cover three shapes of path: a plain name, names with a leading `./`, and
    // `deep/er/file.txt`, whose parent folders have no entries of their own and must be created
    // while unpacking.
    f.registry.answer_bytes(
        "/preview/demo-1.2.3.tar.gz",
        testing::make_archive({{ArchiveEntry::file, "quorel.toml", kManifest},
                               {ArchiveEntry::directory, "./src/"},
                               {ArchiveEntry::file, "./src/lib.qrl", "#let x = 1"},
                               {ArchiveEntry::file, "deep/er/file.txt", "text"}}));
    auto dir = f.prepare("@preview/demo:1.2.3");
    ASSERT_TRUE(dir) << message_of(dir.error());
    EXPECT_EQ(*dir, f.cache / "preview/demo/1.2.3");
    std::ifstream lib(*dir / "src/lib.qrl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lib), {}), "#let x = 1");
    EXPECT_TRUE(fs::is_regular_file(*dir / "deep/er/file.txt"));
    // make_archive stores files with mode 0777, so a result without any of the 0111 bits shows
    // that the mode in the archive is not copied to disk.
    struct stat info {};
    ASSERT_EQ(::stat((*dir / "quorel.toml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u);  // no executable bits from the archive
    EXPECT_EQ(f.registry.user_agent(), "tarvel");
    EXPECT_FALSE(f.leftovers());
    // The second call finds the installed folder, so the count for the archive stays at 1.
    EXPECT_TRUE(f.prepare("@preview/demo:1.2.3"));
    EXPECT_EQ(f.registry.count("/preview/demo-1.2.3.tar.gz"), 1);
}

TEST(PackageStore, TheCacheKeepsItsBoundByRemovingTheLeastRecentlyUsed) {
    Fixture f;
    EXPECT_EQ(f.store.cache_limit(), uint64_t{1} << 30);
    // Each version takes a little over 1,000 bytes; three fit in 3,500.
    f.store.set_cache_limit(3500);
    // The manifest has 65 bytes, so a version holds 1,065 bytes of content: three make 3,195,
    // within the bound of 3,500, and four make 4,260, above it.
    const std::string body(1000, 'b');
    for (const char* version : {"1.0.0", "2.0.0", "3.0.0", "4.0.0", "5.0.0"})
        f.registry.answer_bytes(
            std::string("/preview/big-") + version + ".tar.gz",
            testing::make_archive({{ArchiveEntry::file, "quorel.toml", kManifest},
                                   {ArchiveEntry::file, "data.bin", body}}));
    auto at = [&](const char* version) { return f.cache / "preview/big" / version; };
    // Sets the write time of the version folder itself, which the store's order of use is expected
    // to follow. Without it, installs made in quick succession would lie too close together to
    // tell their order reliably.
    auto used_long_ago = [&](const char* version, int minutes) {
        fs::last_write_time(at(version),
                            fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    for (const char* version : {"1.0.0", "2.0.0", "3.0.0"})
        ASSERT_TRUE(f.prepare(std::string("@preview/big:") + version));
    // The times must be set after the installs, since these create the folders. They leave 1.0.0
    // as the oldest, then 2.0.0, then 3.0.0.
    used_long_ago("1.0.0", 30);
    used_long_ago("2.0.0", 20);
    used_long_ago("3.0.0", 10);
    // Using the oldest makes it the newest.
    ASSERT_TRUE(f.prepare("@preview/big:1.0.0"));
    // After the reuse above, 2.0.0 is the oldest at 20 minutes. The fourth install brings the
    // content to 4,260 bytes, and removing 2.0.0 alone brings it back to 3,195, so 3.0.0 has to
    // survive.
    ASSERT_TRUE(f.prepare("@preview/big:4.0.0"));
    EXPECT_TRUE(fs::exists(at("1.0.0")));
    EXPECT_FALSE(fs::exists(at("2.0.0")));
    EXPECT_TRUE(fs::exists(at("3.0.0")));
    EXPECT_TRUE(fs::exists(at("4.0.0")));
    // A version larger than the whole bound is still kept while it is the newest.
    f.store.set_cache_limit(500);
    ASSERT_TRUE(f.prepare("@preview/big:5.0.0"));
    EXPECT_TRUE(fs::exists(at("5.0.0")));
    // Any one of the older versions is over 500 bytes by itself, so none can stay beside the new
    // one.
    for (const char* version : {"1.0.0", "3.0.0", "4.0.0"})
        EXPECT_FALSE(fs::exists(at(version))) << version;
    EXPECT_FALSE(f.leftovers());
}

TEST(PackageStore, AMissingVersionNamesTheLatestFromTheIndexFetchedOnce) {
    Fixture f;
    // The index mixes both entry forms with entries that must be passed over: `0.10` lacks a third
    // part, and 5 is no entry at all. If `0.10` were read as a version it would beat 0.5.8 and
    // change the messages below.
    f.registry.answer_bytes(
        "/preview/index.json",
        R"([{"name": "demo", "version": "0.5.7", "description": "x"}, ["demo", "0.5.8"],
                                {"name": "demo", "version": "0.10"}, {"name": "other", "version": "9.0.0"}, 5])");
    EXPECT_EQ(message_of(f.prepare("@preview/demo:9.9.9").error()),
              "package found, but version 9.9.9 does not exist (latest is 0.5.8)");
    // The index lists 0.5.8 but its archive answers 404, so the message names the same version as
    // missing and as latest. The outcome of the download decides, not the listing.
    EXPECT_EQ(message_of(f.prepare("@preview/demo:0.5.8").error()),
              "package found, but version 0.5.8 does not exist (latest is 0.5.8)");
    EXPECT_EQ(message_of(f.prepare("@preview/nothing:1.0.0").error()),
              "package not found (searched for @preview/nothing:1.0.0)");
    // Three failed lookups share one fetch, so an index that was read successfully is kept by the
    // store.
    EXPECT_EQ(f.registry.count("/preview/index.json"), 1);
    EXPECT_FALSE(f.leftovers());
}

TEST(PackageStore, AFailedIndexFetchIsTriedAgain) {
    Fixture f;
    // Both the archive and the index answer 404 here. The index failure does not reach the user;
    // the message falls back to a plain miss.
    EXPECT_EQ(message_of(f.prepare("@preview/demo:9.9.9").error()),
              "package not found (searched for @preview/demo:9.9.9)");
    // Asked directly, latest_version does report why the index could not be had.
    EXPECT_EQ(f.store.latest_version({SharedString("preview"), SharedString("demo")}).error(),
              "failed to fetch package index (not found)");
    f.registry.answer_bytes("/preview/index.json", "{\"not\": \"an array\"}");
    EXPECT_TRUE(f.store.latest_version({SharedString("preview"), SharedString("demo")})
                    .error()
                    .starts_with("failed to parse package index: "));
    // The higher version comes first and would sort lower as text, so neither taking the last
    // entry nor comparing strings would give 0.10.0.
    f.registry.answer_bytes("/preview/index.json", R"([["demo", "0.10.0"], ["demo", "0.9.9"]])");
    EXPECT_EQ(f.store.latest_version({SharedString("preview"), SharedString("demo")})->to_string(),
              "0.10.0");
    // One fetch comes from prepare and three from latest_version. Neither a 404 nor an unreadable
    // index is remembered, so each call asked again.
    EXPECT_EQ(f.registry.count("/preview/index.json"), 4);
}

TEST(PackageStore, LatestVersionOfALocalPackageComesFromItsFolders) {
    Fixture f;
    // Versions compare by number, so 1.10.0 beats 1.2.0 although text order says otherwise. The
    // plain file beside them is not a version and must not disturb the search.
    fs::create_directories(f.data / "local/demo/1.2.0");
    fs::create_directories(f.data / "local/demo/1.10.0");
    testing::write_file(f.data / "local/demo/notes.txt", std::vector<uint8_t>{'x'});
    EXPECT_EQ(f.store.latest_version({SharedString("local"), SharedString("demo")})->to_string(),
              "1.10.0");
    EXPECT_EQ(f.store.latest_version({SharedString("local"), SharedString("none")}).error(),
              "please specify the desired version");
}

TEST(PackageStore, RefusesBrokenDownloadsAndLeavesNoTemporaryFolder) {
    Fixture f;
    f.registry.answer_bytes("/preview/fails-1.0.0.tar.gz", "oops", 500);
    auto failed = f.prepare("@preview/fails:1.0.0");
    ASSERT_FALSE(failed);
    // A status other than 404 is reported as a failed download and not as a missing package.
    EXPECT_EQ(message_of(failed.error()), "failed to download package (HTTP status 500)");

    // `name` serves as package name, as part of the URL and as the label of a failure, so it must
    // be valid in a spec. `detail` is matched as a prefix, which lets the garbage case leave the
    // reason in brackets open.
    struct Case {
        std::string name;
        std::string body;
        std::string detail;
    };
    // Each body is served with status 200, so the refusal has to come from unpacking. In `climbs`
    // and `hardlink` a harmless entry comes first, so the refusal happens partway through an
    // archive and what was already unpacked must go too.
    const Case cases[] = {
        {"garbage", "definitely not gzip", "failed to decompress package ("},
        {"bare", testing::make_archive({{ArchiveEntry::file, "a.txt", "a"}}, false),
         "failed to decompress package (archive is not gzip-compressed)"},
        {"climbs",
         testing::make_archive(
             {{ArchiveEntry::file, "ok.txt", "a"}, {ArchiveEntry::file, "../x", "b"}}),
         "failed to decompress package (archive entry `../x` leaves the package)"},
        {"inner-climb", testing::make_archive({{ArchiveEntry::file, "a/../../x", "b"}}),
         "failed to decompress package (archive entry `a/../../x` leaves the package)"},
        {"absolute", testing::make_archive({{ArchiveEntry::file, "/tmp/x", "b"}}),
         "failed to decompress package (archive entry `/tmp/x` leaves the package)"},
        {"symlink", testing::make_archive({{ArchiveEntry::symlink, "link", "/etc"}}),
         "failed to decompress package (archive entry `link` is a link)"},
        {"hardlink",
         testing::make_archive(
             {{ArchiveEntry::file, "a", "a"}, {ArchiveEntry::hardlink, "b", "a"}}),
         "failed to decompress package (archive entry `b` is a link)"},
        {"deep",
         testing::make_archive({{ArchiveEntry::directory,
                                 [] {
                                     std::string p;
                                     // Builds 129 nested folders, a path of 258 characters.
                                     for (int k = 0; k < 129; ++k) p += "d/";
                                     return p;
                                 }()}}),
         "failed to decompress package (archive entry path is too long)"},
        {"fifo", testing::make_archive({{ArchiveEntry::fifo, "pipe"}}),
         "failed to decompress package (archive entry `pipe` is not a file or directory)"},
    };
    for (const Case& c : cases) {
        f.registry.answer_bytes("/preview/" + c.name + "-1.0.0.tar.gz", c.body);
        auto result = f.prepare("@preview/" + c.name + ":1.0.0");
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(message_of(result.error()).starts_with(c.detail)) << message_of(result.error());
        // A refused package must not leave its version folder behind: an existing folder counts as
        // installed, even an empty one, and would answer the next lookup.
        EXPECT_FALSE(fs::exists(f.cache / "preview" / c.name / "1.0.0")) << c.name;
    }
    EXPECT_FALSE(f.leftovers());
    EXPECT_FALSE(fs::exists(f.cache / "x"));
}

TEST(PackageStore, AnArchiveOfTooManyEntriesIsRefused) {
    // One entry more than the limit of 20,000. They all name the same folder, so the limit counts
    // entries and not distinct paths.
    std::vector<ArchiveEntry> entries(20001, ArchiveEntry{ArchiveEntry::directory, "d/"});
    TempDir target;
    const std::string archive = testing::make_archive(entries);
    auto result = unpack_package_archive(
        std::span(reinterpret_cast<const uint8_t*>(archive.data()), archive.size()), target.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "archive has more than 20000 entries");
}

TEST(PackageStore, TwoThreadsInstallingOneVersionAnswerTheSameFolder) {
    Fixture f;
    f.registry.answer_bytes(
        "/preview/demo-1.2.3.tar.gz",
        testing::make_archive({{ArchiveEntry::file, "quorel.toml", kManifest}}));
    // A default-constructed result would hold an empty path and count as success. Starting from an
    // error makes a slot that was not filled fail the test.
    std::expected<fs::path, PackageLoadError> results[2] = {std::unexpected(PackageLoadError{}),
                                                            std::unexpected(PackageLoadError{})};
    std::thread threads[2];
    // `k` is captured by value because the loop changes it while the threads run. Each thread
    // writes its own slot and the slots are read after the joins, so they need no lock.
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] { results[k] = f.prepare("@preview/demo:1.2.3"); });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(results[0] && results[1]);
    // The number of requests is left open: one download or two would both pass, as long as the two
    // callers get the same folder.
    EXPECT_EQ(*results[0], *results[1]);
    EXPECT_TRUE(fs::is_regular_file(*results[0] / "quorel.toml"));
    EXPECT_FALSE(f.leftovers());
}

TEST(PackageStore, DefaultFoldersFollowTheXdgVariablesOrHome) {
    auto data_of = [](std::map<std::string, std::string> v) {
        return default_package_data_directory(environment_of(std::move(v)));
    };
    auto cache_of = [](std::map<std::string, std::string> v) {
        return default_package_cache_directory(environment_of(std::move(v)));
    };
    EXPECT_EQ(data_of({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}}),
              fs::path("/x/data/quorel/packages"));
    // A relative XDG path is ignored and HOME is used instead. A relative HOME is refused as well,
    // and with nothing left the result is empty.
    EXPECT_EQ(data_of({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}),
              fs::path("/h/.local/share/quorel/packages"));
    EXPECT_EQ(cache_of({{"HOME", "/h"}}), fs::path("/h/.cache/quorel/packages"));
    EXPECT_EQ(cache_of({{"XDG_CACHE_HOME", "/c"}}), fs::path("/c/quorel/packages"));
    EXPECT_FALSE(data_of({}));
    EXPECT_FALSE(cache_of({{"HOME", "not/absolute"}}));
}

TEST(PackageIndex, ReadsObjectsAndPairs) {
    EXPECT_EQ(
        read_index_entry(R"({"name": "a", "version": "1.2.3", "x": [1]})")->version.to_string(),
        "1.2.3");
    EXPECT_EQ(read_index_entry(R"(["a", "0.1.0"])")->name, "a");
    // The refused entries include a version of two parts, an array of three items, a name that is
    // not a string, and a lone name. An unknown field in an object, like `x` above, is tolerated.
    for (const char* bad : {R"({"name": "a", "version": "1.2"})", R"(["a", "0.1.0", 1])",
                            R"({"name": 1, "version": "1.0.0"})", R"(["a"])", "5", "not json"})
        EXPECT_FALSE(read_index_entry(bad)) << bad;
}

TEST(PackageDownloader, ReadsContentLength) {
    EXPECT_EQ(parse_content_length("+512"), 512u);
    EXPECT_EQ(parse_content_length("0"), 0u);
    // The last value is far above the 64-bit maximum of 18446744073709551615 and must be refused,
    // not wrapped around.
    for (const char* bad : {"-5", "12a", "", "+", "99999999999999999999999"})
        EXPECT_FALSE(parse_content_length(bad)) << bad;
}

TEST(PackageDownloader, TakesTheProxyFromTheEnvironment) {
    const std::string url = "https://registry.example.org/preview/index.json";
    auto proxy = [&](std::map<std::string, std::string> v) {
        return proxy_for(url, environment_of(std::move(v)));
    };
    EXPECT_EQ(proxy({{"ALL_PROXY", "http://p.example:3128/"}}),
              (ProxySetting{ProxyKind::http, "http://p.example:3128"}));
    // The variable for the scheme wins over ALL_PROXY, and a proxy without a port gets 8080, SOCKS
    // included.
    EXPECT_EQ(proxy({{"https_proxy", "socks5://s"}, {"ALL_PROXY", "http://p"}}),
              (ProxySetting{ProxyKind::socks5, "socks5://s:8080"}));
    EXPECT_EQ(proxy({{"HTTPS_PROXY", "socks://s:1"}}),
              (ProxySetting{ProxyKind::socks5, "socks5://s:1"}));
    // The lowercase name wins over the uppercase one, and an address without a scheme is taken as
    // an http proxy.
    EXPECT_EQ(proxy({{"all_proxy", "p.example"}, {"ALL_PROXY", "http://other"}}),
              (ProxySetting{ProxyKind::http, "http://p.example:8080"}));
    EXPECT_FALSE(proxy({{"http_proxy", "http://p"}}));  // only for http addresses
    EXPECT_FALSE(proxy({{"https_proxy", "ftp://p"}}));
    EXPECT_FALSE(proxy({{"https_proxy", "http://p"}, {"no_proxy", "*"}}));
    // The list is split at commas and the blank after a comma is dropped; `.example.org` then
    // covers registry.example.org.
    EXPECT_FALSE(proxy({{"https_proxy", "http://p"}, {"NO_PROXY", "other.org, .example.org"}}));
    // `ample.org` is a text suffix of the host but does not start at a dot, so it does not match
    // and the proxy stays in use.
    EXPECT_TRUE(proxy({{"https_proxy", "http://p"}, {"no_proxy", "ample.org"}}));
    EXPECT_FALSE(proxy({}));
    EXPECT_EQ(proxy_for("http://h/x", environment_of({{"http_proxy", "http://p:1"}})),
              (ProxySetting{ProxyKind::http, "http://p:1"}));
}

TEST(PackageDownloader, ReportsProgressAndRefusesWhatIsTooLarge) {
    LoopbackRegistry registry;
    PackageDownloader downloader("tarvel", registry.certificate(), empty_environment());
    registry.answer_bytes("/empty", "");
    Recorder empty;
    auto body = downloader.download_with_progress(registry.base() + "/empty", empty);
    ASSERT_TRUE(body) << body.error().text;
    EXPECT_TRUE(body->empty());
    EXPECT_EQ(empty.starts, 1);
    // An empty body still starts and finishes once, with no progress report between.
    EXPECT_EQ(empty.progresses, 0);
    EXPECT_EQ(empty.finishes, 1);

    registry.answer_bytes("/hundred", std::string(100, 'x'));
    Recorder small;
    auto refused = downloader.download_with_progress(registry.base() + "/hundred", small, 10);
    ASSERT_FALSE(refused);
    // The limit is printed in whole MiB, so 10 bytes show as 0. The size of 100 is the length the
    // server announced.
    EXPECT_EQ(refused.error().text, "response of 100 bytes is larger than the limit of 0 MiB");
    EXPECT_EQ(small.finishes, 0);

    // Without a length, the limit holds while reading.
    registry.answer("/unannounced", [](httplib::Response& r) {
        // A chunked answer carries no Content-Length. This provider sends 2 x 64 = 128 bytes in
        // one call, which fits the limit of 200 and breaks the limit of 100.
        r.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                           std::string chunk(64, 'y');
                                           sink.write(chunk.data(), chunk.size());
                                           sink.write(chunk.data(), chunk.size());
                                           sink.done();
                                           return true;
                                       });
    });
    Recorder chunked;
    EXPECT_TRUE(downloader.download_with_progress(registry.base() + "/unannounced", chunked, 200));
    EXPECT_FALSE(chunked.last.announced_length);
    EXPECT_EQ(chunked.last.bytes_read, 128u);
    EXPECT_FALSE(downloader.download_with_progress(registry.base() + "/unannounced", chunked, 100));

    // A body that takes 1.5 s closes one sampling interval.
    registry.answer("/trickle", [](httplib::Response& r) {
        r.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // `offset` is the number of bytes sent so far. Four calls wait 375 ms and send 4
                // bytes each, which makes 1.5 s and 16 bytes; the fifth call ends the body.
                if (offset >= 16) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(375));
                sink.write("abcd", 4);
                return true;
            });
    });
    Recorder trickle;
    auto slow = downloader.download_with_progress(registry.base() + "/trickle", trickle);
    ASSERT_TRUE(slow) << slow.error().text;
    EXPECT_EQ(slow->size(), 16u);
    // A lower bound, because a slow machine can stretch the body over more intervals. The list of
    // recent samples holds five at most.
    EXPECT_GE(trickle.progresses, 1);
    EXPECT_FALSE(trickle.last.recent_samples.empty());
    EXPECT_LE(trickle.last.recent_samples.size(), 5u);
}

// A registry that keeps sending `chunk` bytes every `pause` for up to `span`.
LoopbackRegistry::Answer dripping(std::size_t chunk, std::chrono::milliseconds pause,
                                  std::chrono::milliseconds span) {
    // The figures are captured by value because the answer and its provider run after this
    // function has returned. `until` is set for each request, not when the answer is scripted.
    return [=](httplib::Response& r) {
        auto until = std::chrono::steady_clock::now() + span;
        r.set_chunked_content_provider(
            "application/octet-stream", [=](size_t, httplib::DataSink& sink) {
                // The writable check ends the answer soon after the client has given up, so that
                // the server need not go on until `until`.
                if (std::chrono::steady_clock::now() >= until || !sink.is_writable()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(pause);
                std::string bytes(chunk, 'z');
                return sink.write(bytes.data(), bytes.size());
            });
    };
}

TEST(PackageDownloader, GivesUpOnDownloadsPastTheDeadlineOrBelowTheFloor) {
    LoopbackRegistry registry;
    PackageDownloader downloader("tarvel", registry.certificate(), empty_environment());
    // Pins the defaults, so it has to come before set_deadlines replaces them.
    EXPECT_EQ(downloader.deadlines().overall, std::chrono::minutes(5));
    EXPECT_EQ(downloader.deadlines().floor_bytes_per_second, 8192u);
    EXPECT_EQ(downloader.deadlines().floor_window, std::chrono::seconds(30));
    using std::chrono::milliseconds;
    // Fast enough, but never done.
    registry.answer("/endless", dripping(4096, milliseconds(50), milliseconds(5000)));
    // Steady, but at a few hundred bytes a second.
    registry.answer("/drip", dripping(50, milliseconds(100), milliseconds(5000)));
    // Short figures, so that the test waits about a second for each; each
    // case leaves the other bound far away (a loaded machine can stall the
    // sender for a second, so the deadline case sets no floor worth the name).
    struct Case {
        const char* path;
        DownloadDeadlines deadlines;
        const char* error;
    };
    // `/endless` sends 4,096 bytes every 50 ms, about 80,000 a second, far above its floor of 1,
    // so the 1.2 s deadline ends it. `/drip` sends 50 bytes every 100 ms, at most 500 a second,
    // below its floor of 1,024, while its deadline of 20 s is out of reach.
    for (Case c : {Case{"/endless",
                        {milliseconds(1200), 1, std::chrono::seconds(30)},
                        "download did not finish within 1.2 s"},
                   Case{"/drip",
                        {milliseconds(20000), 1024, std::chrono::seconds(1)},
                        "download slower than 1024 bytes a second for 1 s"}}) {
        downloader.set_deadlines(c.deadlines);
        // Both answers end by themselves after 5 s: a refusal with its text
        // shows the bound, not the server, ended the download.
        SilentProgress silent;
        auto refused = downloader.download_with_progress(registry.base() + c.path, silent);
        ASSERT_FALSE(refused) << c.path;
        EXPECT_EQ(refused.error().text, c.error);
    }
}

TEST(PackageDownloader, TrustsOnlyVerifiedServersOverHttps) {
    LoopbackRegistry registry;
    registry.answer_bytes("/x", "body");
    // The self-signed certificate is trusted only when it is given.
    PackageDownloader untrusting("tarvel", std::nullopt, empty_environment());
    auto refused = untrusting.download(registry.base() + "/x");
    ASSERT_FALSE(refused);
    // The handshake fails before any HTTP answer arrives, so the error carries no status.
    EXPECT_FALSE(refused.error().status);
    PackageDownloader trusting("tarvel", registry.certificate(), empty_environment());
    EXPECT_EQ(trusting.download(registry.base() + "/x")->status, 200);
    auto plain = trusting.download("http://127.0.0.1:1/x");
    ASSERT_FALSE(plain);
    // Redirects are followed over https only, at most five times.
    registry.answer("/to-plain",
                    [](httplib::Response& r) { r.set_redirect("http://127.0.0.1:1/x"); });
    registry.answer("/to-x", [&](httplib::Response& r) { r.set_redirect(registry.base() + "/x"); });
    // Scripts /hop0 to /hop5, each pointing to the next; /hop6 stays unscripted. `k` is captured
    // by value because the handlers run after the loop has moved on.
    for (int k = 0; k < 6; ++k)
        registry.answer("/hop" + std::to_string(k), [&, k](httplib::Response& r) {
            r.set_redirect(registry.base() + "/hop" + std::to_string(k + 1));
        });
    EXPECT_FALSE(trusting.download(registry.base() + "/to-plain"));
    EXPECT_EQ(trusting.download(registry.base() + "/to-x")->body.size(), 4u);
    // Five redirects reach /hop6, which answers 404; six are refused on the way.
    EXPECT_EQ(trusting.download(registry.base() + "/hop1").error().status, 404);
    auto six = trusting.download(registry.base() + "/hop0");
    ASSERT_FALSE(six);
    // From /hop0 the sixth redirect would lead to /hop6. It is refused without a request, so there
    // is no status and the count for /hop6 stays at 1 from the download before.
    EXPECT_FALSE(six.error().status);
    EXPECT_EQ(registry.count("/hop6"), 1);
    // A certificate file that is not UTF-8 fails every request until it is mended.
    TempDir dir;
    testing::write_file(dir / "bad.pem", std::vector<uint8_t>{0xFF, 0xFE});
    PackageDownloader broken("tarvel", dir / "bad.pem", empty_environment());
    EXPECT_EQ(broken.download(registry.base() + "/x").error().text,
              "PEM representation contains non-UTF-8 bytes");
    // The same downloader works once the file is replaced, so a failed read of the certificate is
    // not remembered. The overwrite option is needed because copy_file fails on an existing target
    // by default.
    fs::copy_file(registry.certificate(), dir / "bad.pem", fs::copy_options::overwrite_existing);
    EXPECT_EQ(broken.download(registry.base() + "/x")->status, 200);
}

}  // namespace
}  // namespace quorel::kit
