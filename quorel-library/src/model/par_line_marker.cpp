#include "quorel/model/par_line_marker.hpp"

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

template <>
struct FieldOps<Smart<HAlignment>> {
    static void hash(Hasher128& h, const Smart<HAlignment>& v) {
        h.write_u8(v.is_auto() ? 0xFF : static_cast<uint8_t>(*v.custom));
    }
    static void debug(std::string& out, const Smart<HAlignment>& v) {
        static constexpr const char* names[] = {"Start", "Left", "Center", "Right", "End"};
        out += v.is_auto() ? std::string("Auto")
                           : "Custom(" + std::string(names[static_cast<uint8_t>(*v.custom)]) + ")";
    }
};

template <>
struct FieldOps<LineNumberMargin> {
    static void hash(Hasher128& h, const LineNumberMargin& v) { h.write_u8(static_cast<uint8_t>(v)); }
    static void debug(std::string& out, const LineNumberMargin& v) {
        static constexpr const char* names[] = {"Start", "Left", "Right", "End"};
        out += names[static_cast<uint8_t>(v) & 3];
    }
};

template <>
struct FieldOps<Smart<Length>> {
    static void hash(Hasher128& h, const Smart<Length>& v) {
        h.write_bool(!v.is_auto());
        if (v.is_auto()) return;
        h.write_f64(v.custom->abs.to_raw());
        h.write_f64(v.custom->em.get());
    }
    static void debug(std::string& out, const Smart<Length>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(" + std::to_string(v.custom->abs.to_pt()) + "pt + " +
               std::to_string(v.custom->em.get()) + "em)";
    }
};

QUOREL_DEFINE_ELEMENT(ParLineMarkerElem)

namespace {

std::optional<CounterUpdate> no_update(const Content&) {
    return std::nullopt;
}
constexpr CountableCapability marker_countable{&no_update};

}  // namespace

const void* ParLineMarkerElem::capability(CapabilityId id) {
    if (id == capability::countable) return &marker_countable;
    if (id == capability::locatable || id == capability::query_exempt) return &marker_capability;
    return nullptr;
}

Counter par_line_counter() {
    return Counter(CounterKey::selector(Selector::elem(ParLineMarkerElem::record())));
}

}  // namespace quorel
