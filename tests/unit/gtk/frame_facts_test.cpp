// Whether a refused navigation may be taken as the top frame's.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gtk/frame_facts.h"
#include "gtk/local_assets.h"

namespace orva::gtk {
namespace {

struct FactsCase {
    std::string name;
    std::string answer;  // the script's JSON answer
    bool user_gesture;
    bool main_frame;
};

class FrameFactsTest : public testing::TestWithParam<FactsCase> {};

TEST_P(FrameFactsTest, Attributes) {
    EXPECT_EQ(taken_as_main_frame(parse_frame_facts(GetParam().answer), GetParam().user_gesture),
              GetParam().main_frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFactsTest,
    testing::Values(FactsCase{"NoFrameScript", R"({"frames":0,"focused":false})", false, true},
                    FactsCase{"NoFrameClick", R"({"frames":0,"focused":false})", true, true},
                    FactsCase{"FramesScriptOnly", R"({"frames":1,"focused":false})", false, false},
                    FactsCase{"FramesClickInTop", R"({"frames":2,"focused":false})", true, true},
                    FactsCase{"FramesClickInFrame", R"({"frames":2,"focused":true})", true, false},
                    FactsCase{"NotJson", "undefined", true, false},
                    FactsCase{"Empty", "", true, false},
                    FactsCase{"NegativeCount", R"({"frames":-1,"focused":false})", true, false},
                    FactsCase{"CountAsText", R"({"frames":"0","focused":false})", true, false},
                    FactsCase{"MissingFocus", R"({"frames":0})", true, false},
                    FactsCase{"Array", R"([0,false])", true, false}),
    [](const testing::TestParamInfo<FactsCase>& row) { return row.param.name; });

TEST(FrameFactsScriptTest, AnswersInTheFormParsed) {
    const EmbeddedAsset* script = find_embedded_asset(FRAME_FACTS_SCRIPT_PATH);
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(script->served);
    EXPECT_NE(script->data.find("JSON.stringify({"), std::string_view::npos);
    EXPECT_NE(script->data.find("frames: window.frames.length"), std::string_view::npos);
    EXPECT_EQ(parse_frame_facts(R"({"frames":3,"focused":true})"), (FrameFacts{3, true}));
}

}  // namespace
}  // namespace orva::gtk
