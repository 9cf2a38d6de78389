/*
 * Builds the fixed start-up record of the program and cuts from it the part the shell needs. The
 * table of command names becomes a capability in which each command is granted to the same two
 * window patterns. That capability, the one window and the caller's assets go into the application
 * context, which is then narrowed to the shell's own context. The window's label ties the parts
 * together: it has to match a pattern of the grants, or its page could call none of the commands.
 */
#include "tarvel/app/generated_context.hpp"

#include <initializer_list>

namespace tarvel {

namespace {

// Every allowed command is open to the first window and to the windows the
// page opens for new documents ("document-" and a UUID).
const std::initializer_list<const char*> kAllowedCommands = {
    // app
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    // dialog
    "plugin:dialog|open",
    "plugin:dialog|save",
    // event
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // fs
    "plugin:fs|open",
    "plugin:fs|read_file",
    "plugin:fs|write",
    "plugin:fs|write_file",
    // image
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    // path
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // webview
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

}  // namespace

shell::Capability resolved_capability() {
    // One grant is made per table entry, so a command is opened to the pages by adding its name to
    // the table and to nothing else here. A name that is absent gets no grant:
    // "plugin:window|title" is listed, so a page may read a title, while "plugin:window|set_title"
    // is not.
    std::vector<shell::Grant> grants;
    // The first pattern covers labels such as "document-" followed by a UUID, the second only the
    // first window. A window labelled "settings" matches neither and is allowed nothing.
    for (const char* command : kAllowedCommands)
        grants.push_back({command, {"document-*", "main"}});
    return shell::Capability(std::move(grants));
}

AppContext generated_context(shell::AssetStore assets) {
    AppContext c;
    c.product_name = "Tarvel";
    // The version stands twice, as this text and as the numbers 0, 1, 0 in the package record
    // below; nothing derives one from the other, so change both together.
    c.version = "0.1.0";
    c.identifier = "com.ferlin.tarvel";

    shell::WindowConfig main;
    // This label must stay equal to the "main" pattern of the grants.
    main.label = "main";
    main.title = "Tarvel";
    main.url = "index.html";
    main.width = 1280;
    main.height = 860;
    main.min_width = 640;
    main.min_height = 480;
    // The list takes a copy, so a setting changed on the local after this line would not reach the
    // context.
    c.windows.push_back(main);

    // Only recorded here: the pages come from the assets passed in, not from this path.
    c.frontend_dist = "../dist";
    c.dev_url = std::nullopt;  // a release build always serves the embedded assets
    c.content_security_policy = std::nullopt;
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
    c.package = {"Tarvel",
                 {0, 1, 0},
                 "ferlin",
                 "Tarvel, the structured word processor: the native app",
                 "tarvel"};
    // Plugin settings are not filled in, so that map stays empty.
    c.capability = resolved_capability();
    c.assets = assets;
    return c;
}

// Passes on the identity, windows, capability and assets; the remaining fields, such as the
// package record and the icons, stay behind. The braces fill the shell's record by position, so
// their order must follow its declaration.
shell::ShellContext shell_context_of(const AppContext& context) {
    return {{context.product_name, context.version, context.identifier},
            context.windows,
            context.capability,
            context.assets};
}

}  // namespace tarvel
