#pragma once
// The checks of a converted conformance script's commands against the
// engine (wast_runner.cpp), apart from the conversion and its JSON parse.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

struct Options {
    bool validate_only = false;
    bool verbose = false;
    std::string file;
    std::string unconvertible = TARVEL_WASM_UNCONVERTIBLE;
};

// Checks the commands of the converted script in `dir` in order, printing
// a line per failure and skipped command and then the counts; 0 without
// failures, else 1.
int run_commands(const Options& o, const std::filesystem::path& dir,
                 const nlohmann::json& commands);
