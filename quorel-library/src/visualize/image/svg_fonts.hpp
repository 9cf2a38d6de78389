#pragma once
// Text in SVG images is set by librsvg through Pango and fontconfig. Each
// distinct list of document families gets a private fontconfig
// configuration holding only the faces of those families (written once per
// process into the user's cache), with every request falling back to them
// and the generic names sent to them.
#include <span>
#include <string>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/utils/shared_string.hpp"

typedef struct _PangoFontMap PangoFontMap;

namespace quorel {

// The files holding the faces of `families` in the host's book, in order,
// written to the cache where missing. Each face is one tracked read.
std::vector<std::string> svg_face_files(const CompileHost& host, std::span<const SharedString> families);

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

}  // namespace quorel
