#include "quorel/layout/inline/shaping.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "../flow/fields.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/decoration.hpp"
#include "quorel/layout/inline/glyph_class.hpp"
#include "quorel/model/justification_limits.hpp"
#include "quorel/text/default_ignorable.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/text/font/text_edges.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/block_memory.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::layout {

namespace {

std::atomic<uint64_t> shaper_calls{0};

double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The character at byte `at` and the byte after it; a malformed sequence
// reads as U+FFFD of one byte. Inlined: it is asked per character and glyph.
[[gnu::always_inline]] inline std::pair<char32_t, std::size_t> char_at(std::string_view text,
                                                                       std::size_t at) {
    int32_t i = int32_t(at);
    UChar32 c;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    if (c < 0) c = 0xFFFD;
    return {char32_t(c), std::size_t(i)};
}

hb_feature_t hb_feature_of(const ShapingFeature& f) {
    return hb_feature_t{f.tag, f.value, f.start, f.end};
}

std::vector<hb_feature_t> hb_features_of(std::span<const ShapingFeature> features) {
    std::vector<hb_feature_t> out;
    out.reserve(features.size());
    for (const ShapingFeature& f : features) out.push_back(hb_feature_of(f));
    return out;
}

hb_direction_t hb_direction_of(Direction direction) {
    switch (direction) {
        case Direction::RTL:
            return HB_DIRECTION_RTL;
        case Direction::TTB:
            return HB_DIRECTION_TTB;
        case Direction::BTT:
            return HB_DIRECTION_BTT;
        case Direction::LTR:
            break;
    }
    return HB_DIRECTION_LTR;
}

Rc<ShapePlan> make_plan(hb_face_t* face, Direction direction, uint32_t script,
                        std::optional<std::string_view> language,
                        std::span<const ShapingFeature> features) {
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = hb_direction_of(direction);
    props.script = hb_script_t(script);
    props.language = language ? hb_language_from_string(language->data(), int(language->size()))
                              : HB_LANGUAGE_INVALID;
    std::vector<hb_feature_t> hb_features = hb_features_of(features);
    hb_shape_plan_t* plan = hb_shape_plan_create(face, &props, hb_features.data(),
                                                 unsigned(hb_features.size()), nullptr);
    return make_rc<ShapePlan>(plan, face);
}

}  // namespace

ShapePlan::ShapePlan(hb_shape_plan_t* plan, hb_face_t* face) noexcept
    : plan_(plan), face_(hb_face_reference(face)) {}

ShapePlan::~ShapePlan() {
    hb_shape_plan_destroy(plan_);
    hb_face_destroy(face_);
}

Rc<ShapePlan> cached_shape_plan(const Font& font, Direction direction, uint32_t script,
                                std::optional<std::string_view> language,
                                std::span<const ShapingFeature> features) {
    static NoDestructor<MemoCache<Rc<ShapePlan>>> cache;
    Hasher128 h;
    hash(h, font);
    h.write_u64(uint64_t(direction));
    h.write_u32(script);
    h.write_bool(language.has_value());
    if (language) h.write_str(*language);
    h.write_length_prefix(features.size());
    for (const ShapingFeature& f : features) {
        h.write_u32(f.tag);
        h.write_u32(f.value);
        h.write_u32(f.start);
        h.write_u32(f.end);
    }
    Rc<ShapePlan> plan = cache->call(h.finish128(), [&] {
        return make_plan(font.shaping_face(), direction, script, language, features);
    });
    // A plan belongs to the face it was made from. An equal font loaded
    // separately has its own face; it gets a plan of its own for the call.
    if (plan->face() != font.shaping_face())
        return make_plan(font.shaping_face(), direction, script, language, features);
    return plan;
}

uint64_t shaper_call_count() {
    return shaper_calls.load(std::memory_order_relaxed);
}

// --- Shaping a run -----------------------------------------------------------------

namespace {

constexpr uint32_t kSupsTag = HB_TAG('s', 'u', 'p', 's');
constexpr uint32_t kSubsTag = HB_TAG('s', 'u', 'b', 's');

struct ShapingState {
    PassContext& context;
    const FontBook& book;
    std::optional<ShiftSettings> shift = {};
    std::vector<RunGlyph> glyphs = {};
    // The fonts the glyphs point at.
    GlyphFonts fonts = {};
    std::vector<Font> used = {};
    std::vector<ShapingFeature> features = {};
    AbsoluteLength size = {};
    FaceVariant variant = {};
    bool fallback = true;
    Direction direction = Direction::LTR;
    // Set when the text property names a script; else the shaper guesses.
    std::optional<hb_script_t> script = {};
    hb_language_t language = HB_LANGUAGE_INVALID;
    // Added after every cluster but the last, and the spaces' ratio and
    // extra width; in em.
    double tracking = 0;
    double spacing_ratio = 1;
    double spacing_extra = 0;
};

const FontBook& host_book(const PassContext& context) {
    static const FontBook empty;
    return context.host ? context.host->font_book() : empty;
}

std::optional<Font> host_font(const PassContext& context, std::size_t id) {
    if (!context.host) return std::nullopt;
    return context.host->font(id);
}

bool is_used(const ShapingState& state, const Font& font) {
    for (const Font& f : state.used)
        if (fonts_equal(f, font)) return true;
    return false;
}

bool pattern_accepts(const Regex& pattern, std::string_view text, std::size_t at) {
    auto [c, next] = char_at(text, at);
    (void)c;
    auto found = regex_search(pattern, text.substr(at, next - at), 0);
    return found && found->has_value();
}

bool only_invisible(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        if (c != U'\t' && c != U'\n' && !is_default_ignorable(uint32_t(c))) return false;
        i = next;
    }
    return true;
}

[[gnu::noinline]] UScriptCode ask_script(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    return U_FAILURE(status) ? USCRIPT_UNKNOWN : script;
}

// Most text is ASCII: its scripts are read once, and looked up inline for
// every character and glyph.
const std::array<UScriptCode, 128>& ascii_scripts() {
    static const std::array<UScriptCode, 128> ascii = [] {
        std::array<UScriptCode, 128> out{};
        for (UChar32 c = 0; c < 128; ++c) out[std::size_t(c)] = ask_script(c);
        return out;
    }();
    return ascii;
}

[[gnu::always_inline]] inline UScriptCode script_code_of(UChar32 c) {
    return c >= 0 && c < 128 ? ascii_scripts()[std::size_t(c)] : ask_script(c);
}

uint8_t script_of(char32_t c) {
    return uint8_t(script_code_of(UChar32(c)));
}

// Glyph 0 of the first used font for every character of the segment, in
// visual order.
void push_notdef_glyphs(ShapingState& state, std::size_t base, std::string_view text) {
    const Font& font = state.fonts.hold(state.used.front());
    const double advance = font_advance(font, 0).value_or(0.0);
    std::vector<RunGlyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        RunGlyph g(font);
        g.glyph_id = 0;
        g.advance = advance;
        g.size = state.size;
        g.text_range = {base + i, base + next};
        g.ch = c;
        g.safe_break_before = true;
        g.script = script_of(c);
        g.justifiable = is_justifiable(c, g.script, advance);
        glyphs.push_back(std::move(g));
        i = next;
    }
    if (state.direction == Direction::RTL) std::reverse(glyphs.begin(), glyphs.end());
    for (RunGlyph& g : glyphs) state.glyphs.push_back(std::move(g));
}

struct ScriptShift {
    double horizontal = 0;
    double vertical = 0;
    double scale = 1;
    bool feature = false;  // a `sups` or `subs` feature was appended
};

ScriptShift script_shift(ShapingState& state, const Font& font, std::string_view text) {
    ScriptShift out;
    if (!state.shift) return out;
    const ShiftSettings& s = *state.shift;
    const bool super = s.kind == ShiftKind::Super;
    const uint32_t tag = super ? kSupsTag : kSubsTag;
    if (s.typographic) {
        std::vector<uint16_t> glyphs;
        bool mapped = true;
        for (std::size_t i = 0; i < text.size() && mapped;) {
            auto [c, next] = char_at(text, i);
            std::optional<uint16_t> g = font.parsed_face().glyph_index(c);
            if (g)
                glyphs.push_back(*g);
            else
                mapped = false;
            i = next;
        }
        if (mapped && font_feature_takes_glyphs(font, tag, glyphs)) {
            state.features.push_back(
                ShapingFeature{tag, 1, 0, std::numeric_limits<uint32_t>::max()});
            out.feature = true;
            return out;
        }
    }
    static constexpr ScriptMetrics kSub{0.6, 0.6, 0, -0.2};
    static constexpr ScriptMetrics kSuper{0.6, 0.6, 0, 0.5};
    const std::optional<ScriptMetrics>& own =
        super ? font.metrics().superscript : font.metrics().subscript;
    const ScriptMetrics metrics = own ? *own : (super ? kSuper : kSub);
    out.vertical = s.shift ? *s.shift : metrics.vertical_offset;
    out.horizontal = metrics.horizontal_offset;
    out.scale = s.size ? *s.size : metrics.height;
    return out;
}

// A shaping buffer lent for one call, as fresh as a new one. Each thread
// keeps one per level of fallback, so that the buffers' storage is not
// allocated and grown anew for every run.
class BufferLease {
  public:
    BufferLease() {
        Pool& pool = pool_of_thread();
        if (pool.depth == pool.buffers.size()) pool.buffers.push_back(hb_buffer_create());
        buffer_ = pool.buffers[pool.depth++];
        hb_buffer_reset(buffer_);
    }
    ~BufferLease() { --pool_of_thread().depth; }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;

    hb_buffer_t* get() const { return buffer_; }

  private:
    struct Pool {
        std::vector<hb_buffer_t*> buffers;
        std::size_t depth = 0;
        ~Pool() {
            for (hb_buffer_t* b : buffers) hb_buffer_destroy(b);
        }
    };
    static Pool& pool_of_thread() {
        thread_local Pool pool;
        return pool;
    }
    hb_buffer_t* buffer_;
};

void shape_with_fonts(ShapingState& state, std::size_t base, std::string_view text,
                      FontFamilySequence::iterator families, FontFamilySequence::iterator end) {
    if (only_invisible(text)) return;

    // The first family with a face not in use wins.
    std::optional<Font> font;
    const Regex* covers = nullptr;
    while (!font && families != end) {
        const FontFamily& family = *families;
        ++families;
        std::optional<std::size_t> id =
            font_book_select_family(state.book, font_family_name(family), state.variant);
        if (!id) continue;
        std::optional<Font> loaded = host_font(state.context, *id);
        if (!loaded || is_used(state, *loaded)) continue;
        font = std::move(loaded);
        covers = font_family_covers(family);
    }
    if (!font && state.fallback) {
        const FaceDescription* like =
            state.used.empty() ? nullptr : &state.used.front().description();
        if (auto id = font_book_select_fallback(state.book, like, state.variant, text)) {
            std::optional<Font> loaded = host_font(state.context, *id);
            if (loaded && !is_used(state, *loaded)) font = std::move(loaded);
        }
    }
    if (!font) {
        if (!state.used.empty()) push_notdef_glyphs(state, base, text);
        return;
    }
    if (!covers) state.used.push_back(*font);

    const BufferLease lease;
    hb_buffer_t* buffer = lease.get();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer, hb_direction_of(state.direction));
    hb_buffer_set_language(buffer, state.language);
    if (state.script) hb_buffer_set_script(buffer, *state.script);
    hb_buffer_guess_segment_properties(buffer);
    // The concatenation flags show where a piece shaped anew may join these
    // glyphs (see `reshape_range`).
    hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                                  HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT));
    hb_segment_properties_t props;
    hb_buffer_get_segment_properties(buffer, &props);

    const ScriptShift shift = script_shift(state, *font, text);
    std::optional<std::string_view> language;
    if (const char* lang = hb_language_to_string(props.language)) language = lang;
    Rc<ShapePlan> plan =
        cached_shape_plan(*font, state.direction, uint32_t(props.script), language, state.features);
    std::vector<hb_feature_t> features = hb_features_of(state.features);
    hb_shape_plan_execute(plan->get(), font->shaping_font(), buffer, features.data(),
                          unsigned(features.size()));
    shaper_calls.fetch_add(1, std::memory_order_relaxed);
    if (shift.feature) state.features.pop_back();

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    const bool ltr = state.direction != Direction::RTL;
    const std::size_t n = count;
    auto cluster = [&](std::size_t i) { return std::size_t(infos[i].cluster); };
    auto covered = [&](std::size_t i) {
        return infos[i].codepoint != 0 && (!covers || pattern_accepts(*covers, text, cluster(i)));
    };

    // Room for this font's glyphs; a fallback stretch grows the list as
    // push_back would, so that many stretches do not copy it each time.
    if (state.glyphs.capacity() < state.glyphs.size() + n)
        state.glyphs.reserve(std::max(state.glyphs.size() + n, 2 * state.glyphs.capacity()));
    // Font units to em as the font converts them, without a call per glyph.
    const double units_per_em = font->metrics().units_per_em;
    const Font& held = state.fonts.hold(*font);
    auto to_em = [units_per_em](hb_position_t units) { return finite(units / units_per_em); };
    // Most offsets are 0, which is +0 em of a face with units: no division.
    const bool has_units = units_per_em > 0;
    auto offset_em = [&](hb_position_t units) {
        return units == 0 && has_units ? 0.0 : to_em(units);
    };
    const AbsoluteLength glyph_size =
        AbsoluteLength::raw(finite(state.size.to_raw() * shift.scale));
    for (std::size_t i = 0; i < n; ++i) {
        if (covered(i)) {
            // The cluster ends where the next cluster in text order starts.
            std::size_t end = text.size();
            if (ltr) {
                for (std::size_t j = i + 1; j < n; ++j)
                    if (cluster(j) != cluster(i)) {
                        end = cluster(j);
                        break;
                    }
            } else {
                for (std::size_t j = i; j-- > 0;)
                    if (cluster(j) != cluster(i)) {
                        end = cluster(j);
                        break;
                    }
            }
            auto [c, next] = char_at(text, cluster(i));
            (void)next;
            RunGlyph& g = state.glyphs.emplace_back(held);
            g.glyph_id = uint16_t(infos[i].codepoint);
            g.advance = to_em(positions[i].x_advance);
            g.offset_x = finite(offset_em(positions[i].x_offset) + shift.horizontal);
            g.offset_y = finite(offset_em(positions[i].y_offset) + shift.vertical);
            g.size = glyph_size;
            g.text_range = {base + cluster(i), base + end};
            g.ch = c;
            g.script = script_of(c);
            const hb_glyph_flags_t flags = hb_glyph_info_get_glyph_flags(&infos[i]);
            g.safe_break_before = !(flags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK);
            g.safe_to_concat_before = !(flags & HB_GLYPH_FLAG_UNSAFE_TO_CONCAT);
            // Of ASCII, only the space is justifiable.
            g.justifiable = c < 0x80 ? c == U' ' : is_justifiable(c, g.script, g.advance);
            continue;
        }
        // A stretch of glyphs this font cannot give goes to the next family.
        const std::size_t k = i;
        while (i + 1 < n && !covered(i + 1)) ++i;
        std::size_t start, stop;
        if (ltr) {
            start = cluster(k);
            stop = i + 1 < n ? cluster(i + 1) : text.size();
        } else {
            start = cluster(i);
            stop = k > 0 ? cluster(k - 1) : text.size();
        }
        // Part of the first cluster may already be in.
        while (!state.glyphs.empty() && state.glyphs.back().text_range.start >= base + start &&
               state.glyphs.back().text_range.start < base + stop)
            state.glyphs.pop_back();
        shape_with_fonts(state, base + start, text.substr(start, stop - start), families, end);
    }

    if (!state.used.empty()) state.used.pop_back();
}

// Tracking after every cluster but the run's last; word spacing on spaces.
void apply_tracking_and_spacing(ShapingState& state) {
    const double tracking = state.tracking;
    const double ratio = state.spacing_ratio;
    const double extra = state.spacing_extra;
    std::vector<RunGlyph>& glyphs = state.glyphs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        RunGlyph& g = glyphs[i];
        if (g.ch == U'\u00A0') {
            const ParsedFace& face = g.font->parsed_face();
            std::optional<uint16_t> nbsp = face.glyph_index(U'\u00A0');
            std::optional<uint16_t> space = face.glyph_index(U' ');
            if (nbsp && space) {
                std::optional<double> wide = font_advance(*g.font, *nbsp);
                std::optional<double> narrow = font_advance(*g.font, *space);
                if (wide && narrow) g.advance = finite(g.advance - (*wide - *narrow));
            }
        }
        if (is_justification_space(g.ch)) g.advance = finite(ratio * g.advance + extra);
        if (i + 1 < glyphs.size() && glyphs[i + 1].text_range.start != g.text_range.start)
            g.advance = finite(g.advance + tracking);
    }
}

}  // namespace

ShapedRun shape_run(PassContext& context, std::size_t base, std::string_view text,
                    StyleChain styles, Direction direction, Lang lang,
                    std::optional<Region> region) {
    return shape_run_as(context, base, text, styles, direction, lang, region, 0);
}

uint32_t guessed_script(std::string_view text) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        const hb_script_t script = hb_unicode_script(unicode, hb_codepoint_t(c));
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN)
            return uint32_t(script);
        i = next;
    }
    return 0;
}

namespace {

// Everything shaping reads of a run's styles and settings, read once. The
// glyphs follow from these, the text and the host's fonts alone, so that
// they also make the key under which the glyphs are reused.
struct ShapingInputs {
    AbsoluteLength size;
    std::optional<ShiftSettings> shift;
    FaceVariant variant;
    std::vector<ShapingFeature> features;
    bool fallback = true;
    hb_language_t language = HB_LANGUAGE_INVALID;
    std::optional<hb_script_t> script;
    FontFamilySequence families;
    double tracking = 0;
    double spacing_ratio = 1;
    double spacing_extra = 0;
    JustificationLimits limits;
    CjkPunctuationStyle punctuation = CjkPunctuationStyle::Gb;
};

ShapingInputs read_shaping_inputs(StyleChain styles, Lang lang, std::optional<Region> region,
                                  uint32_t script_of_text) {
    const AbsoluteLength size = text_size_in(styles);
    const Relative spacing = text_spacing_in(styles);
    ShapingInputs in{
        .size = size,
        .shift = text_shift_in(styles),
        .variant = variant_from_styles(styles),
        .features = collect_font_features(styles),
        .fallback = text_fallback_in(styles),
        .language = shaping_language(styles),
        .script = std::nullopt,
        .families = style_font_families(styles),
        .tracking = finite(text_tracking_in(styles).at(size).to_raw() / size.to_raw()),
        .spacing_ratio = spacing.ratio.get(),
        .spacing_extra = finite(spacing.length.at(size).to_raw() / size.to_raw()),
        .limits = par_justification_limits(styles),
        .punctuation = cjk_punctuation_style(lang, region),
    };
    Smart<WritingScript> script = text_script_in(styles);
    if (script.custom) {
        const WritingScript* code = &*script.custom;
        in.script = hb_script_from_string(reinterpret_cast<const char*>(code->code.data()),
                                          int(code->length));
    } else if (script_of_text != 0) {
        in.script = hb_script_t(script_of_text);
    }
    return in;
}

// Every input, bit for bit, and the text; not where the text starts, which
// only moves the glyphs' ranges.
Hash128 shaping_key(const ShapingInputs& in, std::string_view text, Direction direction) {
    Hasher128 h;
    h.write_str(text);
    h.write_u8(uint8_t(direction));
    h.write_f64(in.size.to_raw());
    h.write_bool(in.shift.has_value());
    if (in.shift) hash(h, *in.shift);
    hash(h, in.variant);
    h.write_length_prefix(in.features.size());
    for (const ShapingFeature& f : in.features) {
        h.write_u32(f.tag);
        h.write_u32(f.value);
        h.write_u32(f.start);
        h.write_u32(f.end);
    }
    h.write_bool(in.fallback);
    const char* language = hb_language_to_string(in.language);
    h.write_bool(language != nullptr);
    if (language) h.write_str(language);
    h.write_bool(in.script.has_value());
    if (in.script) h.write_u32(uint32_t(*in.script));
    h.write_length_prefix(in.families.size());
    for (const FontFamily& family : in.families) hash(h, family);
    h.write_f64(in.tracking);
    h.write_f64(in.spacing_ratio);
    h.write_f64(in.spacing_extra);
    hash(h, in.limits);
    h.write_u8(uint8_t(in.punctuation));
    return h.finish128();
}

// The glyphs as the shaper, fallback, tracking and spacing give them, before
// their elasticity (which may still move CJK punctuation).
struct BareGlyphs {
    std::vector<RunGlyph> glyphs;
    GlyphFonts fonts;
};

BareGlyphs shape_bare(PassContext& context, const ShapingInputs& in, std::size_t base,
                      std::string_view text, Direction direction) {
    ShapingState state{.context = context, .book = host_book(context)};
    state.size = in.size;
    state.shift = in.shift;
    state.variant = in.variant;
    state.features = in.features;
    state.fallback = in.fallback;
    state.direction = direction;
    state.language = in.language;
    state.script = in.script;
    state.tracking = in.tracking;
    state.spacing_ratio = in.spacing_ratio;
    state.spacing_extra = in.spacing_extra;
    if (!text.empty()) shape_with_fonts(state, base, text, in.families.begin(), in.families.end());
    apply_tracking_and_spacing(state);
    return BareGlyphs{std::move(state.glyphs), std::move(state.fonts)};
}

GlyphView finish_glyphs(BareGlyphs bare, const ShapingInputs& in) {
    apply_run_elasticity(bare.glyphs, in.punctuation, in.limits, in.size);
    return GlyphView::owned(std::move(bare.glyphs), std::move(bare.fonts));
}

// A shaped text's bare glyphs, a quarter of their size: the range relative
// to the text's start, the font as an index into the text's fonts, and the
// offsets and a size other than the text's kept apart for the few glyphs
// that have them.
struct PackedGlyph {
    double advance;
    char32_t ch;
    uint32_t start;
    uint16_t length;
    uint16_t glyph_id;
    uint8_t font;
    uint8_t flags;
    uint8_t script;
};
static_assert(sizeof(PackedGlyph) == 24);

constexpr uint8_t kSafeBreakBefore = 1;
constexpr uint8_t kSafeToConcatBefore = 2;
constexpr uint8_t kJustifiable = 4;
constexpr uint8_t kHasOffsets = 8;
constexpr uint8_t kOwnSize = 16;

struct PackedText {
    GlyphFonts fonts;
    std::vector<const Font*> font_list;  // held by `fonts`
    // In a one-shot compile cut from blocks of their own: a pass's texts are
    // all handed over and dropped while the next pass runs, which then hands
    // their memory back to the kernel instead of leaving it free between the
    // runs that pass keeps, in the heaps of whichever threads shaped them.
    std::vector<PackedGlyph, BlockAllocator<PackedGlyph>> glyphs;
    std::vector<double> offsets;        // x and y of each glyph with kHasOffsets, in order
    std::vector<AbsoluteLength> sizes;  // of each glyph with kOwnSize, in order
};

// None when a glyph does not fit the packed form.
std::optional<PackedText> pack_glyphs(const BareGlyphs& bare, std::size_t base,
                                      AbsoluteLength size) {
    PackedText out{.fonts = bare.fonts,
                   .font_list = {},
                   .glyphs = decltype(PackedText::glyphs)(
                       BlockAllocator<PackedGlyph>(memo_single_compilation())),
                   .offsets = {},
                   .sizes = {}};
    out.glyphs.reserve(bare.glyphs.size());
    for (const RunGlyph& g : bare.glyphs) {
        std::size_t font = 0;
        while (font < out.font_list.size() && out.font_list[font] != g.font) ++font;
        if (font == out.font_list.size()) {
            if (font > 0xFF) return std::nullopt;
            out.font_list.push_back(g.font);
        }
        if (g.text_range.start < base || g.text_range.end < g.text_range.start ||
            g.text_range.start - base > 0xFFFFFFFFu ||
            g.text_range.end - g.text_range.start > 0xFFFFu)
            return std::nullopt;
        uint8_t flags = (g.safe_break_before ? kSafeBreakBefore : 0) |
                        (g.safe_to_concat_before ? kSafeToConcatBefore : 0) |
                        (g.justifiable ? kJustifiable : 0);
        // Bit for bit: a negative zero is kept apart too.
        if (std::bit_cast<uint64_t>(g.offset_x) != 0 || std::bit_cast<uint64_t>(g.offset_y) != 0) {
            flags |= kHasOffsets;
            out.offsets.push_back(g.offset_x);
            out.offsets.push_back(g.offset_y);
        }
        if (std::bit_cast<uint64_t>(g.size.to_raw()) != std::bit_cast<uint64_t>(size.to_raw())) {
            flags |= kOwnSize;
            out.sizes.push_back(g.size);
        }
        out.glyphs.push_back(PackedGlyph{
            .advance = g.advance,
            .ch = g.ch,
            .start = uint32_t(g.text_range.start - base),
            .length = uint16_t(g.text_range.end - g.text_range.start),
            .glyph_id = g.glyph_id,
            .font = uint8_t(font),
            .flags = flags,
            .script = g.script,
        });
    }
    return out;
}

BareGlyphs unpack_glyphs(const PackedText& packed, std::size_t base, AbsoluteLength size) {
    BareGlyphs out{{}, packed.fonts};
    out.glyphs.reserve(packed.glyphs.size());
    std::size_t offset = 0, own_size = 0;
    for (const PackedGlyph& p : packed.glyphs) {
        RunGlyph& g = out.glyphs.emplace_back(*packed.font_list[p.font]);
        g.glyph_id = p.glyph_id;
        g.advance = p.advance;
        if (p.flags & kHasOffsets) {
            g.offset_x = packed.offsets[offset++];
            g.offset_y = packed.offsets[offset++];
        }
        g.size = (p.flags & kOwnSize) ? packed.sizes[own_size++] : size;
        g.text_range = {base + p.start, base + p.start + p.length};
        g.ch = p.ch;
        g.safe_break_before = p.flags & kSafeBreakBefore;
        g.justifiable = p.flags & kJustifiable;
        g.script = p.script;
        g.safe_to_concat_before = p.flags & kSafeToConcatBefore;
    }
    return out;
}

// A later layout pass shapes most texts again (a paragraph whose footnote
// number changed is laid out anew, though only the number's glyphs differ):
// the glyphs of a text under the same inputs are reused, checked against the
// host's fonts as every memoised layout call is, and dropped by age with the
// other memo caches. Bounded by the bytes of the glyphs it holds (a dense
// page takes about 90 KB; past the bound a pass's texts push out the
// previous one's before they are asked again). A one-shot compile hands
// each text's glyphs over to the next pass and drops them there, so that
// they are not held beside the pass's results to the end.
constexpr std::size_t kShapedTextBound = std::size_t{64} << 20;

// Null for glyphs that are not kept.
using ShapedText = Rc<PackedText>;

std::size_t shaped_text_weight(const ShapedText& text) {
    if (!text) return 64;
    return sizeof(PackedText) + 64 + text->glyphs.capacity() * sizeof(PackedGlyph) +
           text->offsets.capacity() * sizeof(double) +
           text->sizes.capacity() * sizeof(AbsoluteLength) +
           text->font_list.capacity() * sizeof(const Font*);
}

GlyphView shaped_glyphs(PassContext& context, const ShapingInputs& in, std::size_t base,
                        std::string_view text, Direction direction) {
    if (!context.host || text.empty())
        return finish_glyphs(shape_bare(context, in, base, text, direction), in);
    static NoDestructor<MemoCache<ShapedText, Tracked<CompileHost>>> cache(
        kShapedTextBound, &shaped_text_weight, true);
    std::optional<BareGlyphs> fresh;
    const ShapedText stored = cache->call(
        shaping_key(in, text, direction),
        [&](const Tracked<CompileHost>& handle) {
            TrackingHost tracking(handle);
            PassContext inner = context;
            inner.host = &tracking;
            fresh = shape_bare(inner, in, base, text, direction);
            std::optional<PackedText> packed = pack_glyphs(*fresh, base, in.size);
            return packed ? make_rc<PackedText>(std::move(*packed)) : ShapedText();
        },
        host_handle(*context.host));
    if (fresh) return finish_glyphs(std::move(*fresh), in);
    if (!stored) return finish_glyphs(shape_bare(context, in, base, text, direction), in);
    return finish_glyphs(unpack_glyphs(*stored, base, in.size), in);
}

}  // namespace

ShapedRun shape_run_as(PassContext& context, std::size_t base, std::string_view text,
                       StyleChain styles, Direction direction, Lang lang,
                       std::optional<Region> region, uint32_t script_of_text) {
    const ShapingInputs in = read_shaping_inputs(styles, lang, region, script_of_text);
    ShapedRun run;
    run.glyphs = shaped_glyphs(context, in, base, text, direction);
    run.text = text;
    run.base = base;
    run.styles = styles;
    run.lang = lang;
    run.region = region;
    run.variant = in.variant;
    run.direction = direction;
    return run;
}

// --- Splitting a range into runs ---------------------------------------------------

namespace {

bool is_generic(UScriptCode script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

}  // namespace

// Far beyond the stacks of marks of any script (Unicode's stream-safe text
// allows 30 in a row).
constexpr std::size_t kMaxMarksInACluster = 32;

void shape_runs(std::vector<ShapedRange>& out, PassContext& context, std::string_view text,
                std::span<const uint8_t> levels, TextRange range, StyleChain styles) {
    if (range.end < range.start || range.end > text.size() || levels.size() < range.end)
        throw_internal_error("shaped range lies outside the paragraph text");
    const bool explicit_script = !text_script_in(styles).is_auto();
    const Lang lang = text_lang_in(styles);
    const std::optional<Region> region = text_region_in(styles);

    auto push = [&](std::size_t start, std::size_t end, uint8_t level) {
        Direction dir = level % 2 ? Direction::RTL : Direction::LTR;
        out.push_back(ShapedRange{
            {start, end},
            shape_run(context, start, text.substr(start, end - start), styles, dir, lang, region)});
    };

    std::size_t start = range.start;
    uint8_t level = 0;
    UScriptCode run_script = USCRIPT_UNKNOWN;
    // Marks in a row: past the most any real text stacks on one letter, the
    // rest is shaped apart (the shaper's work on one cluster grows with the
    // square of its marks, and a run of them can be arbitrarily long).
    std::size_t marks = 0;
    for (std::size_t i = range.start; i < range.end;) {
        auto [c, next] = char_at(text, i);
        const uint8_t here = levels[i];
        const UScriptCode script = explicit_script ? USCRIPT_UNKNOWN : script_code_of(c);
        marks = (U_GET_GC_MASK(c) & U_GC_M_MASK) ? marks + 1 : 0;
        if (here != level ||
            (!is_generic(run_script) && !is_generic(script) && run_script != script)) {
            if (start < i) push(start, i, level);
            start = i;
            level = here;
            run_script = script;
        } else {
            if (is_generic(run_script)) run_script = script;
            if (marks > kMaxMarksInACluster && marks % kMaxMarksInACluster == 1) {
                push(start, i, level);
                start = i;
            }
        }
        i = next;
    }
    push(start, range.end, level);
}

// --- Text frames -------------------------------------------------------------------

std::pair<AbsoluteLength, AbsoluteLength> measure_shaped_run(const ShapedRun& run,
                                                             PassContext& engine) {
    const AbsoluteLength size = text_size_in(run.styles);
    const TopEdge top_edge = text_top_edge_in(run.styles);
    const BottomEdge bottom_edge = text_bottom_edge_in(run.styles);
    AbsoluteLength top, bottom;
    auto raise = [&](std::pair<AbsoluteLength, AbsoluteLength> edges) {
        top = std::max(top, edges.first);
        bottom = std::max(bottom, edges.second);
    };
    if (run.glyphs.list().empty()) {
        const FontBook& book = host_book(engine);
        for (const FontFamily& family : style_font_families(run.styles)) {
            std::optional<std::size_t> id =
                font_book_select_family(book, font_family_name(family), run.variant);
            if (!id) continue;
            std::optional<Font> font = host_font(engine, *id);
            if (!font) continue;
            raise(resolve_text_edges(*font, top_edge, bottom_edge, size, TextEdgeBounds::none()));
            break;
        }
        return {top, bottom};
    }
    // Edges from the font's metrics are the same for every glyph of a face:
    // asked once per stretch of glyphs of one face.
    const TopEdgeMetric* top_metric = std::get_if<TopEdgeMetric>(&top_edge.edge);
    const BottomEdgeMetric* bottom_metric = std::get_if<BottomEdgeMetric>(&bottom_edge.edge);
    const bool per_glyph = (top_metric && *top_metric == TopEdgeMetric::Bounds) ||
                           (bottom_metric && *bottom_metric == BottomEdgeMetric::Bounds);
    const Font* asked = nullptr;
    for (const RunGlyph& g : run.glyphs.kept()) {
        if (!per_glyph && asked && (asked == g.font || same_face(*asked, *g.font))) continue;
        raise(resolve_text_edges(*g.font, top_edge, bottom_edge, size,
                                 TextEdgeBounds::glyph(g.glyph_id)));
        asked = g.font;
    }
    return {top, bottom};
}

namespace {

uint16_t clamp_u16(std::size_t v) {
    return v >= 0xFFFF ? uint16_t(0xFFFF) : uint16_t(v);
}

double not_nan(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// The glyph's span and its offset into that node's text, walking the span
// table forwards from the entry of the previous glyph when it can.
class SpanCursor {
  public:
    explicit SpanCursor(const TextSpanTable& table) : table_(table), entries_(table.entries()) {}

    std::pair<NodeSpan, uint16_t> at(std::size_t offset) {
        // The next glyph is mostly in the same entry or the one after it; a
        // run that starts far into the paragraph is found by bisection.
        if (index_ < entries_.size() && offset >= entries_[index_].start &&
            offset >= entries_[index_].start + entries_[index_].length &&
            index_ + 1 < entries_.size() &&
            offset < entries_[index_ + 1].start + entries_[index_ + 1].length)
            ++index_;
        if (index_ >= entries_.size() || offset < entries_[index_].start ||
            offset >= entries_[index_].start + entries_[index_].length)
            index_ = table_.entry_index_at(offset);
        if (index_ == entries_.size()) return {NodeSpan::detached(), 0};
        const std::size_t inside = offset - entries_[index_].start;
        return {entries_[index_].span, inside <= 0xFFFF ? uint16_t(inside) : uint16_t(0)};
    }

  private:
    const TextSpanTable& table_;
    std::span<const TextSpanTable::Entry> entries_;
    std::size_t index_ = 0;
};

// The runs lines were made of, so that a line that comes out as an earlier
// one did shares its runs. A later layout pass lays a paragraph out again when
// anything in it changed (a footnote's number, say), and many of its lines
// come out as before: sharing their runs keeps one copy of their glyphs
// instead of one per pass. Runs are found by a hash of all but their glyphs
// (and the source spans and offsets of the first and the last) and the glyphs
// compared bit for bit, which costs a fraction of hashing them; a key holds a
// few runs at most, so that no lookup compares many. A run unused for as many
// eviction steps as the memo caches keep theirs is dropped with them.
class SharedTextRuns final : public memo_detail::CacheBase {
  public:
    SharedTextRuns() { register_cache(); }
    ~SharedTextRuns() override { unregister(); }

    Rc<TextRun> share(TextRun text) {
        Hasher128 h;
        hash_run_attributes(h, text);
        h.write_length_prefix(text.glyphs.size());
        // Where the run's text comes from: the same words at many places
        // (a repeated sentence, a table cell on every page, a phrase
        // repeated along one long line of code) would otherwise share one
        // key and make every lookup compare them all.
        if (!text.glyphs.empty()) {
            const std::size_t last = text.glyphs.size() - 1;
            h.write_u64(text.span(0).bits);
            h.write_u64(text.span(last).bits);
            h.write_u16(text.glyphs.front().span_offset);
            h.write_u16(text.glyphs[last].span_offset);
        }
        const Hash128 key = h.finish128();
        const uint64_t now = memo_detail::current_generation();
        std::lock_guard guard(lock_);
        Slots& slots = runs_[key];
        for (Slot& slot : slots) {
            // An equal font loaded separately keeps its own face: exporters
            // tell fonts apart by face.
            if (same_face(slot.run->font, text.font) && slot.run->same_glyphs(text)) {
                slot.last_used = now;
                return slot.run;
            }
        }
        Rc<TextRun> run = make_rc<TextRun>(std::move(text));
        // Past the few a key holds (whatever still collides), runs go
        // unshared: sharing saves memory, it changes nothing drawn.
        if (slots.size() < kSlotsPerKey) slots.push_back(Slot{run, now});
        return run;
    }

    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation <= max_age) return;
        const uint64_t oldest_kept = generation - max_age;
        std::lock_guard guard(lock_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            Slots& slots = it->second;
            slots.erase(std::remove_if(slots.begin(), slots.end(),
                                       [&](const Slot& s) { return s.last_used < oldest_kept; }),
                        slots.end());
            if (slots.empty()) {
                runs_.erase(it++);
            } else {
                ++it;
            }
        }
    }

  private:
    struct Slot {
        Rc<TextRun> run;
        uint64_t last_used;
    };
    using Slots = absl::InlinedVector<Slot, 1>;
    static constexpr std::size_t kSlotsPerKey = 8;

    std::mutex lock_;
    absl::flat_hash_map<Hash128, Slots, memo_detail::Hash128Hasher> runs_;
};

Rc<TextRun> shared_text_run(TextRun text) {
    static NoDestructor<SharedTextRuns> runs;
    return runs->share(std::move(text));
}

}  // namespace

Frame build_text_frame(const ShapedRun& run, PassContext& engine, const TextSpanTable& spans,
                       double ratio, AbsoluteLength extra) {
    const auto [top, bottom] = measure_shaped_run(run, engine);
    Frame frame = frame_new_soft({run_width(run), top + bottom});
    frame.set_baseline(top);

    const StyleChain& styles = run.styles;
    const AbsoluteLength size = text_size_in(styles);
    const AbsoluteLength shift = text_baseline_in(styles).at(size);
    const DecorationList decorations = text_decorations_in(styles);
    const Paint& fill = text_fill_in(styles);
    Rc<const FixedStroke> stroke;
    if (const std::optional<Stroke>& s = text_stroke_in(styles).stroke)
        stroke = make_rc<const FixedStroke>(stroke_or_default(resolve_stroke(*s, styles)));
    const uint64_t span_offset = std::min<uint64_t>(text_span_offset_in(styles), 0xFFFF);

    std::span<const RunGlyph> list = run.glyphs.list();
    const std::size_t kept_start = run.glyphs.kept_start(), kept_end = run.glyphs.kept_end();
    SpanCursor cursor(spans);
    double width = frame.width().to_raw();
    double offset = 0;
    for (std::size_t first = 0; first < list.size();) {
        const RunGlyph& lead = list[first];
        std::size_t last = first + 1;
        while (last < list.size() &&
               (list[last].font == lead.font || same_face(*list[last].font, *lead.font) ||
                fonts_equal(*list[last].font, *lead.font)) &&
               list[last].offset_y == lead.offset_y &&
               list[last].size.to_raw() == lead.size.to_raw())
            ++last;

        std::size_t group_start = lead.text_range.start, group_end = lead.text_range.end;
        for (std::size_t i = first + 1; i < last; ++i) {
            group_start = std::min(group_start, list[i].text_range.start);
            group_end = std::max(group_end, list[i].text_range.end);
        }
        const Point position{AbsoluteLength::raw(offset),
                             top + shift - EmLength::from(lead.offset_y).at(size)};

        TextRun text(*lead.font);
        text.size = lead.size;
        text.fill = fill;
        text.stroke = stroke;
        text.lang = run.lang;
        text.region = run.region;
        text.glyphs.reserve(last - first);
        // The glyphs of a group share their size: the extra space of a
        // justifiable one, in em, is the same for all of them.
        const double extra_em = finite(extra.to_raw() / lead.size.to_raw());
        double advances = 0;
        for (std::size_t i = first; i < last; ++i) {
            const RunGlyph& g = list[i];
            PlacedGlyph placed;
            GlyphShift shift;
            placed.id = g.glyph_id;
            if (i >= kept_start && i < kept_end) {
                const bool shrink = ratio < 0;
                const double left = shrink ? g.elasticity.shrink_left : g.elasticity.stretch_left;
                const double right =
                    shrink ? g.elasticity.shrink_right : g.elasticity.stretch_right;
                const double justify_left = not_nan(left * ratio);
                double justify_right = not_nan(right * ratio);
                if (g.justifiable) justify_right += extra_em;
                width += EmLength::from(justify_left + justify_right).at(g.size).to_raw();
                placed.x_advance = not_nan(g.advance + justify_left + justify_right);
                shift.x_offset = not_nan(g.offset_x + justify_left);
            }
            const auto [span, inside] = cursor.at(g.text_range.start);
            placed.span_offset = uint16_t(std::min<uint64_t>(inside + span_offset, 0xFFFF));
            placed.range_start = clamp_u16(g.text_range.start - group_start);
            placed.range_end = clamp_u16(g.text_range.end - group_start);
            advances += placed.x_advance;
            text.push_glyph(placed, span, shift);
        }
        text.text = SharedString(run.text.substr(group_start - run.base, group_end - group_start));
        const AbsoluteLength run_width = EmLength::from(not_nan(advances)).at(text.size);

        Rc<TextRun> shared = shared_text_run(std::move(text));
        if (decorations.items.empty()) {
            frame_push_item(frame, position, FrameEntry(std::move(shared)));
        } else {
            frame_push_item(frame, position, FrameEntry(shared));
            for (const Decoration& decoration : decorations.items)
                draw_text_decoration(frame, decoration, *shared, run_width, shift, position);
        }
        offset += run_width.to_raw();
        first = last;
    }
    frame.set_size({AbsoluteLength::raw(not_nan(width)), frame.height()});

    const AbsoluteLength half_leading = fields::par_leading(styles) / 2.0;
    apply_frame_modifiers(frame, link_hide_modifiers_from_styles(styles),
                          Sides<AbsoluteLength>{AbsoluteLength::zero(), half_leading,
                                                AbsoluteLength::zero(), half_leading});
    return frame;
}

}  // namespace quorel::layout
