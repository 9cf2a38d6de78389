#pragma once
// The front end compiled into the program: a table of Brotli-compressed
// files keyed by their path below the front end's root ("/index.html",
// "/assets/…"), and how a request path of the page's origin is answered.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::shell {

struct AssetEntry {
    std::string_view key;                // "/index.html", "/assets/index-AbCd1234.js"
    std::span<const std::uint8_t> data;  // a Brotli stream
};

// A read-only view of a table made at build time; entries sorted by key.
class AssetStore {
  public:
    AssetStore() = default;
    explicit AssetStore(std::span<const AssetEntry> sorted_entries) : entries_(sorted_entries) {}

    // The entry's compressed data, or nothing when no entry has the key.
    std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
    // The entry's bytes, decompressed; nothing for an unknown key, an error
    // text for a damaged stream.
    std::optional<std::expected<std::vector<std::uint8_t>, std::string>> get(
        std::string_view key) const;
    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    std::span<const AssetEntry> entries_;
};

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> data);

// The key a request path is looked up under first: trailing "/" dropped,
// percent-decoded, "" meaning "index.html", empty components dropped.
struct AssetPath {
    std::string path;  // without the leading "/"; decides the content type
    std::string key;   // "/" + components joined with "/"
};
AssetPath asset_path_of(std::string_view request_path);

// The content type of a response: by the bytes' signature unless the path
// ends with ".svg", else by the path's extension.
std::string_view content_type_of(std::span<const std::uint8_t> bytes, std::string_view path);

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// Answers a request path of the page's origin. Unknown paths give the page
// itself; status 500 when even the page is missing or a stream is damaged.
AssetResponse serve_asset(const AssetStore& store, std::string_view request_path);

}  // namespace tarvel::shell
