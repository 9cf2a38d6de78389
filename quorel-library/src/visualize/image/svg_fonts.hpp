#pragma once
// Text in SVG images is set by librsvg through Pango and fontconfig. Each
// distinct list of document families gets a private fontconfig
// configuration holding only the faces of those families (written once per
// process into the user's cache), with every request falling back to them
// and the generic names sent to them.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/text/font/face_variant.hpp"
#include "quorel/utils/shared_string.hpp"

typedef struct _PangoFontMap PangoFontMap;

namespace quorel {

// Chooses the faces SVG text may use. A loaded face is one of the host's
// faces written to the cache as a file fontconfig can read; its id here is
// its position in `files`. Each face is loaded (one tracked read) at most
// once per resolver.
struct SvgFontResolver {
    explicit SvgFontResolver(const CompileHost& host) : host(host) {}

    const CompileHost& host;
    // The variant the text asks for.
    FaceVariant variant;
    // The loaded faces' files, in load order.
    std::vector<std::string> files;
    // The host's face id to the loaded id; none for a face that failed.
    std::map<std::size_t, std::optional<std::size_t>> loaded;
};

// The face `face` of the host's book, loaded on first use.
std::optional<std::size_t> svg_font_resolver_load(SvgFontResolver& resolver, std::size_t face);
// The best face of `family` (any letter case) for the resolver's variant,
// loaded once; none when the book has no such family or it fails to load.
std::optional<std::size_t> svg_font_by_family(SvgFontResolver& resolver, std::string_view family);

// The files of the faces SVG text may use for `families`, in order: for
// each family, its best face for every style and weight step.
std::vector<std::string> svg_face_files(const CompileHost& host,
                                        std::span<const SharedString> families);

// While alive, this thread's default Pango font map is the one of these
// files and families.
class SvgFontScope {
  public:
    SvgFontScope(const std::vector<std::string>& files, const std::vector<SharedString>& families);
    ~SvgFontScope();
    SvgFontScope(const SvgFontScope&) = delete;
    SvgFontScope& operator=(const SvgFontScope&) = delete;

  private:
    PangoFontMap* previous_ = nullptr;
};

// Pango starts a thread that reads the system's fontconfig setup when the
// process makes its first font map; this makes one (and drops it) to start
// that thread now.
void start_svg_font_thread();

}  // namespace quorel
