#pragma once
// The application context: the read-only record, fixed when the program is
// built, that the shell starts from.

#include "tarvel/shell/shell.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

struct SemanticVersion {
    int major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string short_name;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<shell::WindowConfig> windows;
    std::string frontend_dist;           // where the build takes the assets from
    std::optional<std::string> dev_url;  // release builds never use one
    std::optional<std::string> content_security_policy;
    std::map<std::string, std::string> plugin_settings;
    std::vector<std::string> bundle_icons;
    PackageInfo package;
    shell::Capability capability;
    shell::AssetStore assets;
};

// The commands the pages of the program's windows may call.
shell::Capability resolved_capability();

AppContext generated_context(shell::AssetStore assets);

shell::ShellContext shell_context_of(const AppContext& context);

}  // namespace tarvel
