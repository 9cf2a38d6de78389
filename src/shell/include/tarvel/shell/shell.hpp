#pragma once
// The application shell over GTK 3 and WebKitGTK: windows with one web view
// each, the embedded front end served under a fixed origin, the page's
// command bridge with its permission check, the dialog and file plug-ins.

#include "tarvel/shell/asset_store.hpp"
#include "tarvel/shell/command_call.hpp"
#include "tarvel/shell/permissions.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::shell {

// The page's origin: stays the same from run to run, so that the page's
// local storage and IndexedDB persist.
inline constexpr std::string_view kScheme = "tarvel";
inline constexpr std::string_view kOrigin = "tarvel://localhost";

struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;  // inside the application, e.g. "index.html"
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
    bool maximized = false;
    bool fullscreen = false;
};

struct AppIdentity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

// What the shell starts from.
struct ShellContext {
    AppIdentity identity;
    std::vector<WindowConfig> windows;  // opened at start-up
    Capability capability;
    AssetStore assets;
};

enum class Plugin { dialog, fs };

class Shell {
  public:
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    // Runs the event loop on the calling (main) thread until the last window
    // closes; returns the process's exit status.
    int run();

    struct Impl;

  private:
    friend class ShellBuilder;
    explicit Shell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class ShellBuilder {
  public:
    ShellBuilder& plugin(Plugin plugin);
    ShellBuilder& invoke_handler(CommandHandler handler);
    ShellBuilder& setup(std::function<bool()> hook);
    // A script run in every page after it has loaded; only the window smoke
    // test sets one. Its POST to "<origin>/smoke" ends the program.
    ShellBuilder& smoke_script(std::string script);

    // Initialises GTK, sets up the web context and opens the windows of the
    // context; the error is the shell's description.
    std::expected<std::unique_ptr<Shell>, std::string> build(ShellContext context);

  private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    std::function<bool()> setup_;
    std::string smoke_script_;
};

}  // namespace tarvel::shell
