/*
 * Pins the built-in colour tables from color_map_tables: their order, names, lengths and colour
 * values. Short tables are compared entry by entry as hex strings, while the 256-entry ones are
 * sampled at five positions. The last test links the stored bytes to the Color objects that
 * color_map_colors makes from them. Lookups elsewhere in these tests go by name, so only the order
 * test and the spectral check at index 3 depend on position.
 */
#include "quorel/visualize/color_maps.hpp"
#include "quorel/visualize/color_casts.hpp"
#include "quorel/visualize/color_methods.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quorel {
namespace {

// Goes through Color and color_to_hex rather than formatting the bytes directly, so a wrong
// channel order in color_map_color would show up here as well.
std::string hex_of(const ColorMapTable& t, std::size_t i) {
    return color_to_hex(color_map_color(t.colors[i]));
}

TEST(ColorMaps, OrderAndSizes) {
    const std::pair<const char*, std::size_t> want[] = {
        {"turbo", 256},  {"cividis", 256}, {"rainbow", 256}, {"spectral", 11}, {"viridis", 9},
        {"inferno", 11}, {"magma", 11},    {"plasma", 11},   {"rocket", 256},  {"mako", 256},
        {"vlag", 256},   {"icefire", 256}, {"flare", 256},   {"crest", 256}};
    auto tables = color_map_tables();
    // Stops the test when the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(tables.size(), std::size(want));
    std::size_t total = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].name, want[i].first);
        EXPECT_EQ(tables[i].colors.size(), want[i].second) << want[i].first;
        total += tables[i].colors.size();
    }
    // Nine maps of 256 give 2304, four of 11 give 44 and viridis adds 9, which makes 2357.
    EXPECT_EQ(total, 2357u);
}

TEST(ColorMaps, ShortMapsInFull) {
    const std::map<std::string_view, std::vector<std::string>> want = {
        {"spectral",
         {"#9e0142", "#d53e4f", "#f46d43", "#fdae61", "#fee08b", "#ffffbf", "#e6f598", "#abdda4",
          "#66c2a5", "#3288bd", "#5e4fa2"}},
        {"viridis",
         {"#440154", "#482777", "#3f4a8a", "#31678e", "#26838f", "#1f9d8a", "#6cce5a", "#b6de2b",
          "#fee825"}},
        {"inferno",
         {"#000004", "#170b3a", "#420a68", "#6b176e", "#932667", "#bb3654", "#dd513a", "#f3771a",
          "#fca50a", "#f6d644", "#fcffa4"}},
        {"magma",
         {"#000004", "#140e37", "#3b0f70", "#641a80", "#8c2981", "#b63679", "#de4968", "#f66f5c",
          "#fe9f6d", "#fece91", "#fcfdbf"}},
        {"plasma",
         {"#0d0887", "#42039d", "#6a00a8", "#900da3", "#b12a90", "#cb4678", "#e16462", "#f1834b",
          "#fca636", "#fccd25", "#f0f921"}},
    };
    for (const auto& t : color_map_tables()) {
        auto it = want.find(t.name);
        // Maps with 256 entries have no row in the expected table and are passed over here; they
        // are sampled in the next test.
        if (it == want.end()) continue;
        // Must hold before the loop, which indexes the expected list with positions from the
        // table.
        ASSERT_EQ(t.colors.size(), it->second.size());
        for (std::size_t i = 0; i < t.colors.size(); ++i)
            EXPECT_EQ(hex_of(t, i), it->second[i]) << t.name << " " << i;
    }
}

TEST(ColorMaps, LongMapsAtTheirSamples) {
    const std::map<std::string_view, std::array<const char*, 5>> want = {
        {"turbo", {"#23171b", "#26bde1", "#96fa50", "#ff801d", "#900c00"}},
        {"cividis", {"#002051", "#3d4d6e", "#807c75", "#bcaf71", "#fdea45"}},
        {"rainbow", {"#7c4bbb", "#ff666a", "#adf05a", "#54cbc9", "#7c4bbb"}},
        {"rocket", {"#03051a", "#611f53", "#cb1b4f", "#f58860", "#faebdd"}},
        {"mako", {"#0b0405", "#3e356b", "#357ba3", "#4bc2ad", "#def5e5"}},
        {"vlag", {"#2369bd", "#9baecb", "#faf5f4", "#d39794", "#a9373b"}},
        {"icefire", {"#bde7db", "#4167c7", "#1f1e1e", "#b93540", "#ffd4ac"}},
        {"flare", {"#edb081", "#e5715e", "#c14168", "#863071", "#4b2362"}},
        {"crest", {"#a5cd90", "#61aa90", "#33858d", "#1e5d86", "#2c3172"}},
    };
    // First and last entry plus the quarter points; 255 is the highest valid index of a 256-entry
    // table.
    const std::size_t at[] = {0, 64, 128, 192, 255};
    std::size_t checked = 0;
    for (const auto& t : color_map_tables()) {
        auto it = want.find(t.name);
        if (it == want.end()) continue;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(hex_of(t, at[k]), it->second[k]) << t.name << " " << at[k];
        ++checked;
    }
    // The loop skips names it doesn't find, so a renamed or dropped map would go unnoticed without
    // this count.
    EXPECT_EQ(checked, want.size());
}

TEST(ColorMaps, EntriesAreOpaqueRgbOfTheirBytes) {
    for (const auto& t : color_map_tables()) {
        auto colors = color_map_colors(t);
        ASSERT_EQ(colors.size(), t.colors.size());
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const auto& b = t.colors[i];
            EXPECT_EQ(colors[i].kind, ColorKind::Rgb);
            // Compared exactly, not within a tolerance: the expected value uses the same division
            // by 255.0f, so an entry has to be computed in 32-bit floats in the same way. Alpha is
            // a plain 1.
            EXPECT_EQ(colors[i].c,
                      (std::array<float, 4>{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, 1.0f}));
        }
    }
    // The first spectral colour is the hex colour #9e0142.
    EXPECT_EQ(color_map_colors(color_map_tables()[3]).front().c, color_from_hex("#9e0142")->c);
}

}  // namespace
}  // namespace quorel
