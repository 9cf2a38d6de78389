/*
 * Runs the application's windows on GTK's main thread and answers what their pages ask for.
 * ShellBuilder::build prepares the web context, the page script and the scheme handler, then opens
 * the configured windows; Shell::run loops until the last one is destroyed. A page's request
 * enters at on_scheme_request: GET fetches an embedded asset, POST becomes a CommandCall that
 * dispatch checks and routes, and the reply travels back through reply_on_main_thread to
 * finish_request. Dialogs record the picked paths, and the file commands work on those paths
 * alone.
 */
#include "tarvel/shell/shell.hpp"

#include "page_script.hpp"
#include "tarvel/shell/atomic_write.hpp"
#include "tarvel/shell/percent.hpp"
#include "tarvel/shell/picked_paths.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace tarvel::shell {

namespace {

// Set on both the window and its web view: on_scheme_request reads it from the view to learn who
// calls, smoke_report from the window.
constexpr const char* kLabelKey = "tarvel-window-label";

std::vector<std::uint8_t> to_bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Hands a complete response to WebKit. The body moves into a heap vector owned by the GBytes,
// whose free function deletes it once the last reference is gone, because the stream may be read
// after this function has returned.
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                    std::vector<std::uint8_t> body,
                    const std::vector<std::pair<std::string, std::string>>& extra_headers = {}) {
    auto* heap = new std::vector<std::uint8_t>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        heap->data(), heap->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, heap);
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page script picks JSON or bytes by the Content-Type header, so the type is put among the
    // headers too.
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : extra_headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.insert(body.end(), buffer, buffer + n);
    }
    g_object_unref(stream);
    return body;
}

std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    // The capture-less lambda serves as a C callback, so the map travels through the data pointer.
    // A header name that comes twice keeps its last value.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[name] = value;
        },
        &out);
    return out;
}

// A case-insensitive glob for an extension, as GTK 3's patterns are not.
std::string extension_pattern(const std::string& ext) {
    // "png" gives "*.[pP][nN][gG]". Glob characters in the extension are bracketed to stand for
    // themselves, so "*" gives "*.[*]" and matches a literal star.
    std::string pattern = "*.";
    for (char c : ext) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Malformed entries are passed over and a missing name becomes "Files", so odd options from the
// page cost filters but do not stop the dialog.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const auto& f : *filters) {
        if (!f.is_object()) continue;
        auto exts = f.find("extensions");
        if (exts == f.end() || !exts->is_array() || exts->empty()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        auto name = f.find("name");
        gtk_file_filter_set_name(filter, name != f.end() && name->is_string()
                                             ? name->get_ref<const std::string&>().c_str()
                                             : "Files");
        for (const auto& e : *exts)
            if (e.is_string())
                gtk_file_filter_add_pattern(filter,
                                            extension_pattern(e.get<std::string>()).c_str());
        // The chooser takes over the new filter, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

bool is_external_link(std::string_view uri) {
    return uri.starts_with("http:") || uri.starts_with("https:") || uri.starts_with("mailto:");
}

bool is_own_uri(std::string_view uri) {
    return uri.starts_with(std::string(kOrigin) + "/") || uri == kOrigin;
}

}  // namespace

// State of the running shell, used by handlers on the main thread. The scheme handler and several
// signal handlers keep its raw address, so it must stay at one place in memory and outlive the
// windows.
struct Shell::Impl {
    ShellContext context;
    CommandHandler handler;
    bool dialog_plugin = false;
    bool fs_plugin = false;
    std::string smoke_script;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    std::map<std::string, GtkWidget*> windows;  // by label
    PickedPaths picked;
    int exit_status = 0;

    std::expected<void, std::string> open_window(const WindowConfig& config);
    void on_scheme_request(WebKitURISchemeRequest* request);
    void dispatch(const CommandCall& call, GtkWidget* window);
    void dialog_open(const CommandCall& call, GtkWidget* window, bool save);
    void fs_read_file(const CommandCall& call);
    void fs_write_file(const CommandCall& call);
    void create_window(const CommandCall& call);
    void smoke_report(WebKitURISchemeRequest* request, GtkWidget* window);
};

namespace {

// A reply made on any thread is finished on the main thread, where the
// request object lives.
CommandCall::ReplyFn reply_on_main_thread(WebKitURISchemeRequest* request) {
    // The reply may come after this request's handler has returned, so a reference is held until
    // the request is finished. The returned function has to run exactly once, which CommandCall's
    // sink ensures: a second run would release the reference twice, and no run would keep it.
    g_object_ref(request);
    return [request](BridgeReply reply) {
        struct Pending {
            WebKitURISchemeRequest* request;
            BridgeResponse response;
        };
        auto* pending = new Pending{request, encode_bridge_reply(std::move(reply))};
        // On the main thread this normally runs at once, within the reply call; from another
        // thread it is queued for the main loop.
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Pending*>(data);
                finish_request(p->request, p->response.status, p->response.content_type,
                               std::move(p->response.body), p->response.headers);
                g_object_unref(p->request);
                delete p;
                return G_SOURCE_REMOVE;
            },
            pending);
    };
}

}  // namespace

// Sorts a request by address, method and sender. Foreign addresses get 404, GET and HEAD an asset,
// and what remains must be a POST from a labelled view. From the parse onwards the outcome goes
// through one reply function.
void Shell::Impl::on_scheme_request(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method_text = webkit_uri_scheme_request_get_http_method(request);
    std::string method = method_text ? method_text : "GET";
    if (!is_own_uri(uri)) {
        finish_request(request, 404, "text/plain", to_bytes("unknown address"));
        return;
    }
    if (method == "GET" || method == "HEAD") {
        AssetResponse asset = serve_asset(context.assets, path);
        finish_request(request, asset.status, asset.content_type, std::move(asset.body));
        return;
    }
    // Commands are answered only for the pages of our own windows.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // The label comes from our own view, not from the request, so a page cannot claim to be
    // another window.
    const char* label =
        view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
    GtkWidget* window = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    if (method != "POST" || !label) {
        finish_request(request, 403, "text/plain", to_bytes("not a command call of a window"));
        return;
    }
    // Tested before the parse, because "/smoke" is no command path and would be refused there.
    if (!smoke_script.empty() && path == "/smoke") {
        smoke_report(request, window);
        return;
    }
    auto parsed = parse_bridge_request(path, read_headers(request), read_body(request));
    CommandCall::ReplyFn reply = reply_on_main_thread(request);
    if (!parsed) {
        reply(BridgeReply::of_error(parsed.error()));
        return;
    }
    // The call carries its own copy of the label and the request, so a handler may copy the call
    // and reply after dispatch has returned.
    dispatch(CommandCall(std::move(*parsed), label, std::move(reply)), window);
}

// Routes a call. Names without "plugin:" go to the application's handler and are not looked up in
// the capability; the others need a grant for the calling window first and are then matched one by
// one.
void Shell::Impl::dispatch(const CommandCall& call, GtkWidget* window) {
    const std::string& command = call.command();
    if (!command.starts_with("plugin:")) {
        // If the handler has already replied and still returns false, the sink drops this second
        // reply.
        if (!handler || !handler(call))
            call.reply(BridgeReply::of_error(command_not_found(command)));
        return;
    }
    if (!context.capability.allows(command, call.window_label())) {
        call.reply(BridgeReply::of_error(refusal_message(command, call.window_label())));
        return;
    }
    // A command of a plug-in that was not added passes these tests by and ends at the not-found
    // reply, even when it is granted.
    if (dialog_plugin && command == "plugin:dialog|open") return dialog_open(call, window, false);
    if (dialog_plugin && command == "plugin:dialog|save") return dialog_open(call, window, true);
    if (fs_plugin && command == "plugin:fs|read_file") return fs_read_file(call);
    if (fs_plugin && command == "plugin:fs|write_file") return fs_write_file(call);
    if (command == "plugin:webview|create_webview_window") return create_window(call);
    if (command == "plugin:app|name")
        return call.reply(BridgeReply::of_json(context.identity.product_name));
    if (command == "plugin:app|version")
        return call.reply(BridgeReply::of_json(context.identity.version));
    if (command == "plugin:app|identifier")
        return call.reply(BridgeReply::of_json(context.identity.identifier));
    call.reply(BridgeReply::of_error(command_not_found(command)));
}

// Shows a file chooser and returns at once; the reply is sent by the response handler. Options
// that are missing or no object count as empty.
void Shell::Impl::dialog_open(const CommandCall& call, GtkWidget* window, bool save) {
    nlohmann::json options = nlohmann::json::object();
    if (auto it = call.request().args.find("options");
        it != call.request().args.end() && it->is_object())
        options = *it;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        save ? "Save" : "Open", GTK_WINDOW(window),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    add_filters(chooser, options);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // An absolute "/home/u/a.txt" preselects folder and name; a bare "a.txt" only fills in the
        // name and leaves the folder to GTK.
        if (auto it = options.find("defaultPath"); it != options.end() && it->is_string()) {
            const std::string& name = it->get_ref<const std::string&>();
            if (g_path_is_absolute(name.c_str()))
                gtk_file_chooser_set_filename(chooser, name.c_str());
            else
                gtk_file_chooser_set_current_name(chooser, name.c_str());
        }
    }
    struct Pending {
        Impl* impl;
        CommandCall call;
    };
    // The copied call keeps the reply sink alive while the dialog is open. Without it the last
    // copy could go when dispatch returns, and the page would get the error for a command that
    // ended without a reply.
    auto* pending = new Pending{this, call};
    g_signal_connect(
        native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            // Stays null, sent as JSON null, when the user cancels.
            nlohmann::json result = nullptr;
            if (response == GTK_RESPONSE_ACCEPT) {
                if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                    // Allowed before the reply goes out, so that a read or write the page sends
                    // right away finds the path.
                    p->impl->picked.allow(file);
                    result = std::string(file);
                    g_free(file);
                }
            }
            p->call.reply(BridgeReply::of_json(std::move(result)));
            delete p;
            g_object_unref(dialog);
        }),
        pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Replies with the raw bytes of a picked file. The normalised path is the one opened, while the
// read error quotes the path as the page wrote it.
void Shell::Impl::fs_read_file(const CommandCall& call) {
    auto path = string_arg(call.request(), "path");
    if (!path) return call.reply(BridgeReply::of_error(path.error()));
    auto allowed = picked.check(*path);
    if (!allowed) return call.reply(BridgeReply::of_error(allowed.error()));
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(allowed->c_str(), &contents, &length, &error)) {
        std::string text = "failed to read " + *path + ": " + error->message;
        g_error_free(error);
        return call.reply(BridgeReply::of_error(text));
    }
    std::vector<std::uint8_t> bytes(contents, contents + length);
    g_free(contents);
    call.reply(BridgeReply::of_bytes(std::move(bytes)));
}

// The body holds the file's bytes, so the path comes in a header, percent-encoded because header
// values cannot carry arbitrary characters: "/tmp/a%0Ab" stands for a name with a line break in
// it.
void Shell::Impl::fs_write_file(const CommandCall& call) {
    const auto& headers = call.request().headers;
    auto header = headers.find("path");
    if (header == headers.end() || !call.request().raw_body)
        return call.reply(
            BridgeReply::of_error("invalid args `path` for command `" + call.command() +
                                  "`: the bytes go in the body and the path in the header path"));
    std::string path = percent_decode(header->second);
    auto allowed = picked.check(path);
    if (!allowed) return call.reply(BridgeReply::of_error(allowed.error()));
    const auto& body = call.request().body;
    // The new content replaces the file only once it is written in full, so a failed write leaves
    // the earlier file as it was.
    if (auto written = write_file_atomically(*allowed, body); !written)
        return call.reply(
            BridgeReply::of_error("failed to write " + path + ": " + written.error()));
    call.reply(BridgeReply::of_json(nullptr));
}

// Opens a further window from the page's options. Fields of the wrong type keep their defaults,
// but a missing label stays empty and open_window turns it down. A null reply means the window
// exists, not that its page has loaded.
void Shell::Impl::create_window(const CommandCall& call) {
    const auto& args = call.request().args;
    auto it = args.find("options");
    if (it == args.end() || !it->is_object())
        return call.reply(BridgeReply::of_error("invalid args `options` for command `" +
                                                call.command() + "`: command " + call.command() +
                                                " missing required key options"));
    const nlohmann::json& options = *it;
    WindowConfig config;
    config.title = context.identity.product_name;
    if (auto v = options.find("label"); v != options.end() && v->is_string()) config.label = *v;
    if (auto v = options.find("title"); v != options.end() && v->is_string()) config.title = *v;
    // Sizes from the page are bounded before they reach GTK.
    auto size = [&](const char* key, int fallback) {
        auto v = options.find(key);
        if (v == options.end() || !v->is_number()) return fallback;
        // Clamped as a double before the cast, since converting a double outside int's range is
        // undefined: 0 becomes 1, 1e12 becomes 65535 and 640.7 becomes 640.
        return static_cast<int>(std::clamp(v->get<double>(), 1.0, 65535.0));
    };
    config.width = size("width", config.width);
    config.height = size("height", config.height);
    std::string url = "index.html";
    if (auto v = options.find("url"); v != options.end() && v->is_string()) url = *v;
    config.url = url;
    if (auto opened = open_window(config); !opened)
        return call.reply(BridgeReply::of_error(opened.error()));
    call.reply(BridgeReply::of_json(nullptr));
}

// Prints what the window and the page report, finishes the request and leaves the main loop, so
// Shell::run returns. The output is flushed before that.
void Shell::Impl::smoke_report(WebKitURISchemeRequest* request, GtkWidget* window) {
    std::vector<std::uint8_t> body = read_body(request);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    std::printf("window: label=%s title=%s size=%dx%d\n",
                static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabelKey)),
                gtk_window_get_title(GTK_WINDOW(window)), width, height);
    std::printf("page: %.*s\n", static_cast<int>(body.size()),
                reinterpret_cast<const char*>(body.data()));
    std::fflush(stdout);
    finish_request(request, 200, "application/json", to_bytes("null"));
    gtk_main_quit();
}

// Checks label and address before the first widget is made, so a refusal leaves nothing to undo.
// Then it builds the window, connects its signals, registers it under its label and starts the
// load.
std::expected<void, std::string> Shell::Impl::open_window(const WindowConfig& config) {
    if (config.label.empty()) return std::unexpected(std::string("a window needs a label"));
    for (char c : config.label)
        if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != ':' && c != '/')
            return std::unexpected("a window label may hold only letters, digits, -, _, : and /: " +
                                   config.label);
    if (windows.contains(config.label))
        return std::unexpected("a window with the label " + config.label + " already exists");
    // The page may only open pages of the application itself in a window.
    gchar* resolved = g_uri_resolve_relative((std::string(kOrigin) + "/").c_str(),
                                             config.url.c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string address = resolved ? resolved : "";
    g_free(resolved);
    if (!is_own_uri(address))
        return std::unexpected("a window can only show the application's pages: " + config.url);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    if (config.min_width || config.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = config.min_width.value_or(0);
        geometry.min_height = config.min_height.value_or(0);
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(config.label.c_str()), g_free);

    // The web context is given at construction because it cannot be changed on an existing view.
    // The windows share it and the content manager, so their pages get the same storage and the
    // same page script.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", content_manager, nullptr));
    g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(config.label.c_str()), g_free);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (!smoke_script.empty())
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    // The page's title names its document and marks unsaved changes: the window shows it.
    g_signal_connect(view, "notify::title",
                     G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                         const gchar* title = webkit_web_view_get_title(v);
                         // An empty title, as before a page has set one, keeps the title the
                         // window already shows.
                         if (!title || !*title) return;
                         GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                         if (GTK_IS_WINDOW(top)) gtk_window_set_title(GTK_WINDOW(top), title);
                     }),
                     nullptr);
    g_signal_connect(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView* v, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) -> gboolean {
            // A response decision is no navigation decision, so the cast below would be wrong for
            // it; FALSE leaves it to WebKit.
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            std::string uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            bool own = is_own_uri(uri) || uri.starts_with("about:") || uri.starts_with("blob:") ||
                       uri.starts_with("data:");
            // Own pages load only as plain navigation; a request for a new window, even to an own
            // page, falls through and is ignored.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
                webkit_policy_decision_use(decision);
                return TRUE;
            }
            // Links to the web and mail addresses open outside the editor;
            // nothing else leaves the application's origin.
            if (is_external_link(uri) && webkit_navigation_action_is_user_gesture(action)) {
                // Reached only after a user's action such as a click, so a script cannot open the
                // browser on its own.
                GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                gtk_show_uri_on_window(GTK_WINDOW(top), uri.c_str(), GDK_CURRENT_TIME, nullptr);
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }),
        nullptr);
    if (dialog_plugin) {
        g_signal_connect(
            view, "script-dialog",
            G_CALLBACK(+[](WebKitWebView* v, WebKitScriptDialog* dialog,
                           gpointer data) -> gboolean {
                auto type = webkit_script_dialog_get_dialog_type(dialog);
                // Prompts and before-unload questions are left to WebKit's own dialogs.
                if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
                    return FALSE;
                GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                GtkWidget* box = gtk_message_dialog_new(
                    GTK_WINDOW(top),
                    GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                    type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                    type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL,
                    "%s", webkit_script_dialog_get_message(dialog));
                gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(top)));
                // The page's script waits until the dialog is closed.
                webkit_script_dialog_ref(dialog);
                g_signal_connect(
                    box, "response", G_CALLBACK(+[](GtkDialog* b, gint response, gpointer data) {
                        auto* d = static_cast<WebKitScriptDialog*>(data);
                        // The answer has to be set before the close, which lets the script go on.
                        // Closing the box by its window button gives another response than OK and
                        // so counts as no.
                        if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                            webkit_script_dialog_confirm_set_confirmed(d,
                                                                       response == GTK_RESPONSE_OK);
                        webkit_script_dialog_close(d);
                        webkit_script_dialog_unref(d);
                        gtk_widget_destroy(GTK_WIDGET(b));
                    }),
                    dialog);
                gtk_widget_show(box);
                // Under the smoke test nobody is at the screen: the box says
                // what it shows and is answered as a user who cancels would.
                if (!static_cast<Impl*>(data)->smoke_script.empty()) {
                    std::printf("dialog: %s %s\n",
                                type == WEBKIT_SCRIPT_DIALOG_ALERT ? "alert" : "confirm",
                                webkit_script_dialog_get_message(dialog));
                    std::fflush(stdout);
                    // Queued, so the answer comes only after this handler has returned and WebKit
                    // knows the dialog is taken.
                    g_idle_add(
                        [](gpointer b) -> gboolean {
                            gtk_dialog_response(GTK_DIALOG(b), GTK_RESPONSE_CANCEL);
                            return G_SOURCE_REMOVE;
                        },
                        box);
                }
                return TRUE;
            }),
            this);
    }

    // Closing a window first asks the page (its before-unload guard keeps
    // unsaved changes); a page whose process has gone closes at once.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer v) -> gboolean {
                         // FALSE lets GTK destroy the window itself.
                         if (g_object_get_data(G_OBJECT(v), "tarvel-gone")) return FALSE;
                         // Only asks: if the page agrees, the view emits "close" and the handler
                         // below destroys the window. TRUE keeps GTK from destroying it before
                         // that.
                         webkit_web_view_try_close(WEBKIT_WEB_VIEW(v));
                         (void)w;
                         return TRUE;
                     }),
                     view);
    // Ctrl+W closes the window and Ctrl+Q every window, each through its page's guard as the
    // window's close button does.
    g_signal_connect(
        window, "key-press-event",
        G_CALLBACK(+[](GtkWidget* self, GdkEventKey* event, gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            // The mask removes Caps Lock and Num Lock, and the exact comparison leaves out
            // Ctrl+Shift+W. The key is lowered because Caps Lock turns w into W.
            GdkModifierType mods =
                GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
            if (mods != GDK_CONTROL_MASK) return FALSE;
            guint key = gdk_keyval_to_lower(event->keyval);
            if (key != GDK_KEY_w && key != GDK_KEY_q) return FALSE;
            // Collected first, because destroying a window erases it from impl->windows, which
            // would break a loop over the map.
            std::vector<GtkWidget*> targets;
            if (key == GDK_KEY_q) {
                for (const auto& [label, w] : impl->windows) targets.push_back(w);
            } else {
                targets.push_back(self);
            }
            for (GtkWidget* w : targets) {
                if (!GTK_IS_WINDOW(w)) continue;
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
                if (!WEBKIT_IS_WEB_VIEW(child)) continue;
                if (g_object_get_data(G_OBJECT(child), "tarvel-gone"))
                    gtk_widget_destroy(w);
                else
                    webkit_web_view_try_close(WEBKIT_WEB_VIEW(child));
            }
            return TRUE;
        }),
        this);
    // Sent by the view when its page agrees to close; the destroy handler then takes the window
    // out of the map.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                         gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                         // Read by the delete-event and key handlers: a page without its process
                         // cannot answer try_close, so they close its window directly.
                         g_object_set_data(G_OBJECT(v), "tarvel-gone", GINT_TO_POINTER(1));
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    windows[config.label] = window;
    struct Closed {
        Impl* impl;
        std::string label;
    };
    // The closure owns the Closed record and frees it through the notify function when the handler
    // is removed, so the destroy handler itself must not delete it.
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* c = static_cast<Closed*>(data);
            c->impl->windows.erase(c->label);
            if (c->impl->windows.empty()) gtk_main_quit();
        }),
        new Closed{this, config.label},
        [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); }, GConnectFlags(0));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    if (config.visible) gtk_widget_show_all(window);
    return {};
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::~Shell() = default;

int Shell::run() {
    // Without a window no destroy handler would ever end the loop, so it is not entered.
    if (!impl_->windows.empty()) gtk_main();
    return impl_->exit_status;
}

ShellBuilder& ShellBuilder::plugin(Plugin plugin) {
    plugins_.push_back(plugin);
    return *this;
}
ShellBuilder& ShellBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}
ShellBuilder& ShellBuilder::setup(std::function<bool()> hook) {
    setup_ = std::move(hook);
    return *this;
}
ShellBuilder& ShellBuilder::smoke_script(std::string script) {
    smoke_script_ = std::move(script);
    return *this;
}

// The order matters: scheme and scripts must be in place before the first window loads its page.
// The handler and the smoke script are moved out of the builder, so a builder serves for one
// build.
std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(ShellContext context) {
    // Unlike gtk_init, this returns false without a display instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    auto impl = std::make_unique<Shell::Impl>();
    impl->context = std::move(context);
    impl->handler = std::move(handler_);
    impl->smoke_script = std::move(smoke_script_);
    for (Plugin p : plugins_) {
        if (p == Plugin::dialog) impl->dialog_plugin = true;
        if (p == Plugin::fs) impl->fs_plugin = true;
    }
    g_set_prgname("tarvel");
    g_set_application_name(impl->context.identity.product_name.c_str());

    // A persistent store of our own, so the page's local storage and
    // IndexedDB outlive the run.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), "tarvel", "webview", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "tarvel", "webview", nullptr);
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    impl->web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->web_context);
    std::string scheme(kScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // The handler gets the bare Impl address, which stays valid when the unique_ptr moves into the
    // Shell at the end.
    webkit_web_context_register_uri_scheme(
        impl->web_context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
            static_cast<Shell::Impl*>(data)->on_scheme_request(request);
        },
        impl.get(), nullptr);

    impl->content_manager = webkit_user_content_manager_new();
    // Document start puts invoke in place before the page's own scripts run; frames inside the
    // page do not get it.
    WebKitUserScript* page_script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content_manager, page_script);
    webkit_user_script_unref(page_script);
    if (!impl->smoke_script.empty()) {
        WebKitUserScript* smoke =
            webkit_user_script_new(impl->smoke_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(impl->content_manager, smoke);
        webkit_user_script_unref(smoke);
    }

    // The hook runs when everything but the windows is ready; without one this step is skipped,
    // and false stops the build.
    if (setup_ && !setup_()) return std::unexpected(std::string("the set-up hook failed"));
    // The first window that cannot be opened fails the whole build, for example one whose label is
    // already in use.
    for (const WindowConfig& config : impl->context.windows)
        if (auto opened = impl->open_window(config); !opened)
            return std::unexpected(opened.error());
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

}  // namespace tarvel::shell
