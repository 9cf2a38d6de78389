/*
 * Answers page requests from a store of brotli-compressed files. serve_asset turns the request
 * path into a normalised key, tries it and a few variants with AssetStore::find, unpacks the first
 * hit and picks a content type from the bytes, with the extension as second choice.
 * AssetStore::get is the direct way to one entry, without the variants. A failure in serve_asset
 * comes back as status 500 with a plain-text reason.
 */
#include "tarvel/shell/asset_store.hpp"

#include "tarvel/shell/percent.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tarvel::shell {

// The binary search needs the entries in ascending order of their keys; in an unsorted store it
// could miss a key that is there. lower_bound gives the first key not less than the wanted one, so
// equality is still checked.
std::optional<std::span<const std::uint8_t>> AssetStore::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return std::nullopt;
    return it->data;
}

// The outer optional is empty for an unknown key, while the inner expected holds the error when
// the key exists but its data does not unpack.
std::optional<std::expected<std::vector<std::uint8_t>, std::string>> AssetStore::get(
    std::string_view key) const {
    auto data = find(key);
    if (!data) return std::nullopt;
    return brotli_decompress(*data);
}

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> data) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::unexpected(std::string("out of memory"));
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 64 * 1024> buffer;
    std::size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    BrotliDecoderResult result;
    // The unpacked size is not known beforehand, so the decoder refills the 64 KiB buffer and each
    // round is appended to the output. next_out marks where the round's bytes end; 150 KiB of
    // output take at least 3 rounds.
    do {
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), buffer.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    std::string error;
    // All input was handed over at once, so a wish for more means the stream is cut short; empty
    // input ends here too.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
        error = "Unexpected EOF";
    } else if (result == BROTLI_DECODER_RESULT_ERROR) {
        error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
    } else if (available_in != 0) {
        error = "trailing data after the compressed stream";
    }
    BrotliDecoderDestroyInstance(state);
    if (!error.empty()) return std::unexpected(error);
    return out;
}

// The trailing slash goes before decoding and the leading one after it, then empty segments are
// dropped: "/docs//a%20b/" gives the path "docs//a b" and the key "/docs/a b". The bare "/"
// becomes "index.html" and "/index.html".
AssetPath asset_path_of(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path.append("index.html");
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            key += '/';
            key.append(path, start, end - start);
        }
        start = end + 1;
    }
    if (key.empty()) key.push_back('/');
    return {std::move(path), std::move(key)};
}

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::size_t at,
                       std::string_view magic) {
    return bytes.size() >= at + magic.size() &&
           std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// HTML is recognised by its first tag after leading white space, in any case.
bool looks_like_html(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    if (starts_with_bytes(bytes, 0, "\xEF\xBB\xBF")) i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                                bytes[i] == '\r' || bytes[i] == '\f'))
        ++i;
    static constexpr std::array<std::string_view, 16> tags = {
        "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
        "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p"};
    for (std::string_view tag : tags) {
        // One byte beyond the tag is needed for the end check below, so a file that stops right
        // after "<p" is not taken for HTML.
        if (bytes.size() < i + tag.size() + 1) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k) {
            char c = static_cast<char>(bytes[i + k]);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == tag[k];
        }
        // The tag must end here, so that "<a" does not claim "<abbr".
        char next = static_cast<char>(bytes[i + tag.size()]);
        if (same && (next == ' ' || next == '>' || next == '\n' || next == '\t' || next == '\r'))
            return true;
    }
    return starts_with_bytes(bytes, i, "<!--");
}

// The first match wins, so narrow signatures stand before wide ones: "ftypavif" is tested before
// the bare "ftyp", which would call an AVIF file video/mp4. text/plain means that nothing matched.
std::string_view signature_type(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(b, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (starts_with_bytes(b, 0, "\xFF\xD8\xFF")) return "image/jpeg";
    if (starts_with_bytes(b, 0, "GIF87a") || starts_with_bytes(b, 0, "GIF89a")) return "image/gif";
    if (starts_with_bytes(b, 0, "RIFF") && starts_with_bytes(b, 8, "WEBP")) return "image/webp";
    if (starts_with_bytes(b, 4, "ftypavif")) return "image/avif";
    if (starts_with_bytes(b, 0, "BM") && b.size() > 14) return "image/bmp";
    // The sv suffix keeps the length of a literal that holds NUL bytes; as a plain C string it
    // would end at the first one and match any file.
    if (starts_with_bytes(b, 0, "\x00\x00\x01\x00"sv)) return "image/x-icon";
    if (starts_with_bytes(b, 0, "OTTO") || starts_with_bytes(b, 0, "\x00\x01\x00\x00\x00"sv) ||
        starts_with_bytes(b, 0, "true") || starts_with_bytes(b, 0, "ttcf"))
        return "application/font-sfnt";
    if (starts_with_bytes(b, 0, "wOFF")) return "application/font-woff";
    if (starts_with_bytes(b, 0, "wOF2")) return "application/font-woff2";
    if (starts_with_bytes(b, 0, "%PDF-")) return "application/pdf";
    if (starts_with_bytes(b, 0, "PK\x03\x04")) return "application/zip";
    if (starts_with_bytes(b, 0, "\x1F\x8B")) return "application/gzip";
    // Split in two because "\x00asm" would read the 'a' as another hexadecimal digit of the
    // escape.
    if (starts_with_bytes(b, 0,
                          "\x00"
                          "asm"sv))
        return "application/wasm";
    if (starts_with_bytes(b, 4, "ftyp")) return "video/mp4";
    if (starts_with_bytes(b, 0, "<?xml")) return "text/xml";
    if (looks_like_html(b)) return "text/html";
    return "text/plain";
}

// Compares the text after the last dot exactly, in lower case: "app.JS" and "settings" both fall
// through to text/html.
std::string_view extension_type(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    struct Known {
        std::string_view ext, type;
    };
    static constexpr Known known[] = {
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
    };
    for (const Known& k : known)
        if (k.ext == ext) return k.type;
    return "text/html";
}

}  // namespace

// An SVG file goes by its extension, because its bytes can look like text/xml. For other files the
// signature wins, and "app.js" without one gets text/javascript from its extension.
std::string_view content_type_of(std::span<const std::uint8_t> bytes, std::string_view path) {
    if (!path.ends_with(".svg")) {
        std::string_view type = signature_type(bytes);
        if (type != "text/plain") return type;
    }
    return extension_type(path);
}

AssetResponse serve_asset(const AssetStore& store, std::string_view request_path) {
    AssetPath where = asset_path_of(request_path);
    const std::string candidates[] = {where.key, where.key + ".html", where.key + "/index.html",
                                      "/index.html"};
    // For "/docs" the keys are "/docs", "/docs.html", "/docs/index.html" and last "/index.html",
    // so an unknown address gets the start page if the store has one. A hit that does not unpack
    // ends the search with its error.
    for (const std::string& key : candidates) {
        auto data = store.find(key);
        if (!data) continue;
        auto bytes = brotli_decompress(*data);
        if (!bytes) {
            std::string text = bytes.error();
            return {500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end())};
        }
        std::string type(content_type_of(*bytes, where.path));
        return {200, std::move(type), std::move(*bytes)};
    }
    std::string text = "asset not found: " + where.path;
    return {500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end())};
}

}  // namespace tarvel::shell
