#pragma once
// Saving a file so that a failure or a kill half-way never leaves a truncated
// document: the bytes go to a temporary file beside it, which is renamed over
// the target once complete.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tarvel::shell {

// The name prefix of the temporary files of saves of `target`:
// ".<name>.tarvel-save-" in the target's folder.
std::string save_temporary_prefix(const std::filesystem::path& target);

// Writes `bytes` to `target` through a temporary file. Temporary files that
// earlier saves of the same target left behind (their process was killed)
// are removed first; one that a running save still holds is left alone.
// The error is the system's text.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes);

}  // namespace tarvel::shell
