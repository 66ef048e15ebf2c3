// Notification texts for servers that read markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/notification_text.h"

namespace orva::gtk {
namespace {

TEST(NotificationText, MarkupCharactersBecomeEntities) {
    EXPECT_EQ(escape_markup("<a href=\"https://evil.example/\">Marie</a> & co"),
              "&lt;a href=\"https://evil.example/\"&gt;Marie&lt;/a&gt; &amp; co");
    EXPECT_EQ(escape_markup("&amp;"), "&amp;amp;");  // an entity already written stays text
    EXPECT_EQ(escape_markup("Léa\nOuvrez ORVA"), "Léa\nOuvrez ORVA");
    EXPECT_EQ(escape_markup(""), "");
}

TEST(NotificationText, OnlyTheBodyMarkupCapabilityCounts) {
    EXPECT_TRUE(reads_body_markup({"actions", "body", "body-markup", "persistence"}));
    EXPECT_FALSE(reads_body_markup({"actions", "body", "body-hyperlinks", "body-images"}));
    EXPECT_FALSE(reads_body_markup({"Body-Markup", "body-markup "}));
    EXPECT_FALSE(reads_body_markup({}));
}

}  // namespace
}  // namespace orva::gtk
