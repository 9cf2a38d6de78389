/*
 * Parses and prints version numbers, version bounds and package references of the form
 * `@namespace/name:major.minor.patch`, and checks a manifest against the reference it was found
 * by. Each parser cuts its text at the separators, tests the pieces from left to right and returns
 * the first problem as a message. PackageSpec::parse leaves the part after the colon to
 * VersionNumber::parse, and validate_manifest compares the compiler version through meets_bound.
 */
#include "quorel/syntax/package.hpp"

#include <vector>

#include "quorel/syntax/lexer.hpp"

namespace quorel::syntax {
namespace {

// Empty pieces are kept: `1..2` gives `1`, an empty piece and `2`. Empty text gives one empty
// piece, so the result has at least one element, which VersionBound::parse relies on.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (true) {
        std::size_t j = text.find('.', i);
        if (j == std::string_view::npos) {
            pieces.push_back(text.substr(i));
            return pieces;
        }
        pieces.push_back(text.substr(i, j - i));
        i = j + 1;
    }
}

// ASCII digits with an optional leading '+', at most 2^32 - 1.
std::optional<std::uint32_t> parse_u32(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        // The builtins report a wrapped result: 4294967295 still passes, while 4294967296 fails
        // when its last digit is added to 4294967290.
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint32_t>(c - '0'), &value))
            return std::nullopt;
    }
    return value;
}

SharedString msg(std::string text) {
    return SharedString(std::string_view(text));
}

}  // namespace

std::expected<VersionNumber, SharedString> VersionNumber::parse(std::string_view text) {
    auto pieces = split_dots(text);
    static constexpr const char* kParts[] = {"major", "minor", "patch"};
    std::uint32_t values[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
        // An absent piece and an empty one count alike as missing: both `1.2` and `1.2.` lack the
        // patch version.
        if (k >= pieces.size() || pieces[k].empty())
            return std::unexpected(
                msg(std::string("version number is missing ") + kParts[k] + " version"));
        auto v = parse_u32(pieces[k]);
        if (!v)
            return std::unexpected(
                msg("`" + std::string(pieces[k]) + "` is not a valid " + kParts[k] + " version"));
        values[k] = *v;
    }
    if (pieces.size() > 3)
        return std::unexpected(msg("version number has unexpected fourth component: `" +
                                   std::string(pieces[3]) + "`"));
    return VersionNumber{values[0], values[1], values[2]};
}

std::string VersionNumber::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::expected<VersionBound, SharedString> VersionBound::parse(std::string_view text) {
    auto pieces = split_dots(text);
    static constexpr const char* kParts[] = {"major", "minor", "patch"};
    std::optional<std::uint32_t> values[3];
    // Pieces that are absent leave their value unset, which means unspecified. An empty piece is
    // not absent: `1.` fails in parse_u32 and is reported as an invalid minor bound.
    for (std::size_t k = 0; k < 3 && k < pieces.size(); ++k) {
        values[k] = parse_u32(pieces[k]);
        if (!values[k])
            return std::unexpected(msg("`" + std::string(pieces[k]) + "` is not a valid " +
                                       kParts[k] + " version bound"));
    }
    if (pieces.size() > 3)
        return std::unexpected(
            msg("version bound has unexpected fourth component: `" + std::string(pieces[3]) + "`"));
    // The first value is set here, since split_dots returns at least one piece and a piece that
    // did not parse has already returned.
    return VersionBound{*values[0], values[1], values[2]};
}

std::string VersionBound::to_string() const {
    std::string out = std::to_string(major);
    if (minor) out += "." + std::to_string(*minor);
    if (patch) out += "." + std::to_string(*patch);
    return out;
}

// True when `v` is the bound or newer, where a component the bound omits matches whatever `v` has.
// For the bound 0.12, version 0.12.5 matches exactly, 0.13.0 passes by its minor version and
// 0.11.9 fails.
bool meets_bound(const VersionNumber& v, const VersionBound& b) {
    bool exact = v.major == b.major && (!b.minor || *b.minor == v.minor) &&
                 (!b.patch || *b.patch == v.patch);
    if (exact) return true;
    if (v.major != b.major) return v.major > b.major;
    // The majors are equal here and the match was not exact, so a bound without a minor must have
    // a differing patch; VersionBound::parse does not produce such a bound.
    if (!b.minor) return false;
    if (v.minor != *b.minor) return v.minor > *b.minor;
    if (!b.patch) return false;
    return v.patch > *b.patch;
}

std::expected<PackageSpec, SharedString> PackageSpec::parse(std::string_view text) {
    if (text.empty() || text.front() != '@')
        return std::unexpected(SharedString("package reference must start with '@'"));
    std::string_view rest = text.substr(1);

    std::size_t slash = rest.find('/');
    // Without a slash, `slash` is npos and the whole rest is taken as the namespace; `rest` then
    // becomes empty, so the next complaint is the missing name. The colon below works the same
    // way.
    std::string_view ns = rest.substr(0, slash);
    if (ns.empty()) return std::unexpected(SharedString("package reference is missing namespace"));
    if (!is_identifier(ns))
        return std::unexpected(msg("`" + std::string(ns) + "` is not a valid package namespace"));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

    std::size_t colon = rest.find(':');
    std::string_view name = rest.substr(0, colon);
    if (name.empty()) return std::unexpected(SharedString("package reference is missing name"));
    if (!is_identifier(name))
        return std::unexpected(msg("`" + std::string(name) + "` is not a valid package name"));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);

    if (rest.empty()) return std::unexpected(SharedString("package reference is missing version"));
    auto version = VersionNumber::parse(rest);
    if (!version) return std::unexpected(version.error());
    return PackageSpec{SharedString(ns), SharedString(name), *version};
}

std::string PackageSpec::to_string() const {
    return "@" + namespace_.str() + "/" + name.str() + ":" + version.to_string();
}

std::string VersionlessPackageSpec::to_string() const {
    return "@" + namespace_.str() + "/" + name.str();
}

std::expected<void, SharedString> validate_manifest(const PackageManifestInfo& manifest,
                                                    const PackageSpec& spec) {
    // The namespace is not compared, as the manifest is only held against the name and version.
    // The compiler bound is optional and comes last, so a mismatched package is reported as such
    // first.
    if (manifest.name != spec.name)
        return std::unexpected(
            msg("package manifest contains mismatched name `" + manifest.name.str() + "`"));
    if (manifest.version != spec.version)
        return std::unexpected(
            msg("package manifest contains mismatched version " + manifest.version.to_string()));
    if (manifest.compiler && !meets_bound(kCompilerVersion, *manifest.compiler))
        return std::unexpected(msg("package requires Quorel " + manifest.compiler->to_string() +
                                   " or newer (current version is " + kCompilerVersion.to_string() +
                                   ")"));
    return {};
}

}  // namespace quorel::syntax
