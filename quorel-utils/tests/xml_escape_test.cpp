#include "quorel/utils/xml_escape.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(XmlEscape, EscapesTheFourMarkupBytesAndKeepsTheRest) {
    EXPECT_EQ(xml_escaped(""), "");
    EXPECT_EQ(xml_escaped("a < b && c > \"d\""), "a &lt; b &amp;&amp; c &gt; &quot;d&quot;");
    // Apostrophes, other bytes and UTF-8 stay as they are.
    EXPECT_EQ(xml_escaped("l'été\t\n"), "l'été\t\n");
    std::string out = "<x a=\"";
    append_xml_escaped(out, "&amp;");
    EXPECT_EQ(out, "<x a=\"&amp;amp;");
}

}  // namespace
}  // namespace quorel
