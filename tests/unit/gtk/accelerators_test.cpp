// Accelerators of the menu model in GTK's syntax.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gtk/accelerators.h"

namespace orva::gtk {
namespace {

struct AccelCase {
    std::string name;
    std::string input;
    std::optional<std::string> expected;
};

class AcceleratorTest : public testing::TestWithParam<AccelCase> {};

TEST_P(AcceleratorTest, Converts) {
    EXPECT_EQ(gtk_accelerator(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorTest,
    testing::Values(AccelCase{"ShiftLetter", "CmdOrCtrl+Shift+N", "<Control><Shift>n"},
                    AccelCase{"Comma", "CmdOrCtrl+,", "<Control>comma"},
                    AccelCase{"Equal", "CmdOrCtrl+=", "<Control>equal"},
                    AccelCase{"Minus", "CmdOrCtrl+-", "<Control>minus"},
                    AccelCase{"Digit", "CmdOrCtrl+0", "<Control>0"},
                    AccelCase{"Letter", "CmdOrCtrl+R", "<Control>r"},
                    AccelCase{"FunctionKey", "F11", "F11"}, AccelCase{"Alt", "Alt+F4", "<Alt>F4"},
                    AccelCase{"RepeatedModifier", "Ctrl+CmdOrCtrl+A", "<Control>a"},
                    AccelCase{"UnknownModifier", "Hyper+A", std::nullopt},
                    AccelCase{"UnknownKey", "CmdOrCtrl+Space", std::nullopt},
                    AccelCase{"NoKey", "CmdOrCtrl+", std::nullopt},
                    AccelCase{"F0", "F0", std::nullopt}, AccelCase{"F25", "F25", std::nullopt},
                    AccelCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<AccelCase>& row) { return row.param.name; });

TEST(AcceleratorAliases, ZoomAndReloadKeysAsBrowsersTakeThem) {
    using Aliases = std::vector<std::string>;
    EXPECT_EQ(accelerator_aliases("<Control>equal"), (Aliases{"<Control>plus", "<Control>KP_Add"}));
    EXPECT_EQ(accelerator_aliases("<Control>minus"), (Aliases{"<Control>KP_Subtract"}));
    EXPECT_EQ(accelerator_aliases("<Control>0"), (Aliases{"<Control>KP_0"}));
    EXPECT_EQ(accelerator_aliases("<Control>r"), Aliases{"F5"});
    EXPECT_EQ(accelerator_aliases("<Control>w"), Aliases{});
    EXPECT_EQ(accelerator_aliases("<Control><Shift>equal"), Aliases{});
}

}  // namespace
}  // namespace orva::gtk
