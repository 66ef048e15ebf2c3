/*
 * Checks two drawing decisions. `platform_drawing_mode` picks composited or uncomposited drawing
 * for platform windows from an optional GL renderer string and an optional compositing switch
 * value. `switches_compositing_off` says whether the switch gets set at start. A parameterised
 * table covers software renderers, GPU renderers, a missing or empty renderer, and each kind of
 * switch value, and a plain test loops over the start-up rows. Its final check ties the two
 * decisions: setting the switch to "1" must give platform windows the same mode as a software
 * renderer.
 */
#include "core/drawing_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orva::core {
namespace {

// One table row: `name` becomes the test-instance suffix, a null `renderer` stands for no GL
// context, and a null `compositing_switch` means the switch is unset, which differs from
// set-but-empty.
struct DrawingCase {
    std::string name;
    std::optional<std::string> renderer;
    std::optional<std::string> compositing_switch;
    DrawingMode platform;
};

class DrawingPolicyTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(DrawingPolicyTest, PlatformWindowsFollowTheRendererUnlessTheSwitchIsSet) {
    const auto& param = GetParam();
    // Turns the row's owned strings into views for the call, keeping nullopt as nullopt so "unset"
    // and "empty" stay distinct; the views point into `param`, which outlives the call.
    const auto as_view = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    EXPECT_EQ(platform_drawing_mode(as_view(param.renderer), as_view(param.compositing_switch)),
              param.platform);
}

// Short aliases so each table row fits on one or two lines.
constexpr auto COMPOSITED = DrawingMode::Composited;
constexpr auto UNCOMPOSITED = DrawingMode::Uncomposited;

// Per the rows, a renderer naming a software rasterizer in any case (llvmpipe, softpipe, swrast,
// Software Rasterizer) gives uncomposited, and so does no renderer or an empty one, while GPU and
// host-accelerated virtual renderers give composited. Any set switch except "0", even an empty
// one, forces uncomposited, and "0" forces composited even on software or without GL.
INSTANTIATE_TEST_SUITE_P(
    RendererAndSwitch, DrawingPolicyTest,
    ::testing::Values(
        DrawingCase{"Llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt, UNCOMPOSITED},
        DrawingCase{"Softpipe", "softpipe", std::nullopt, UNCOMPOSITED},
        DrawingCase{"SwrastInDriverName", "Mesa swrast", std::nullopt, UNCOMPOSITED},
        DrawingCase{"ClassicSoftwareRasterizer", "Software Rasterizer", std::nullopt, UNCOMPOSITED},
        DrawingCase{"SoftwareNameInUpperCase", "LLVMPIPE (LLVM 16)", std::nullopt, UNCOMPOSITED},
        DrawingCase{"IntelGpu", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt,
                    COMPOSITED},
        DrawingCase{"AmdGpu", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)",
                    std::nullopt, COMPOSITED},
        DrawingCase{"NvidiaGpu", "NVIDIA GeForce GTX 1650/PCIe/SSE2", std::nullopt, COMPOSITED},
        DrawingCase{"VirtualGpuWithHostAcceleration", "virgl (Intel(R) UHD Graphics)", std::nullopt,
                    COMPOSITED},
        DrawingCase{"NoGlContext", std::nullopt, std::nullopt, UNCOMPOSITED},
        DrawingCase{"EmptyRenderer", "", std::nullopt, UNCOMPOSITED},
        DrawingCase{"SwitchOneOnGpu", "NVIDIA GeForce GTX 1650/PCIe/SSE2", "1", UNCOMPOSITED},
        DrawingCase{"SwitchEmptyOnGpuCountsAsSet", "AMD Radeon RX 6600", "", UNCOMPOSITED},
        DrawingCase{"SwitchAnyTextOnGpu", "AMD Radeon RX 6600", "yes", UNCOMPOSITED},
        DrawingCase{"SwitchZeroForcesCompositingOnSoftware", "llvmpipe (LLVM 15.0.6, 256 bits)",
                    "0", COMPOSITED},
        DrawingCase{"SwitchZeroWithoutGl", std::nullopt, "0", COMPOSITED}),
    [](const auto& row) { return row.param.name; });

// The switch is set at start only where nothing else would decide otherwise: the user's switch,
// either way, and a machine with a GPU (whose renderer is read) are left alone.
TEST(DrawingPolicyTest, CompositingIsSwitchedOffAtStartOnlyWithoutGpuAndWithoutTheUsersSwitch) {
    // One start-up case: whether a GPU device is present, the user's switch value if any, and
    // whether the switch is expected to be turned off.
    struct Row {
        bool gpu_device;
        std::optional<std::string_view> compositing_switch;
        bool switched;
    };
    // Only the first row, with no GPU and no switch, expects switching; "0", "1" and "" from the
    // user are each left alone, with or without a GPU.
    const Row rows[] = {
        {false, std::nullopt, true}, {true, std::nullopt, false}, {false, "0", false},
        {false, "1", false},         {false, "", false},          {true, "0", false},
    };
    // The failure message prints "(unset)" for nullopt so it can't be mistaken for an empty switch
    // value.
    for (const auto& row : rows) {
        EXPECT_EQ(switches_compositing_off(row.gpu_device, row.compositing_switch), row.switched)
            << "gpu " << row.gpu_device << ", switch "
            << (row.compositing_switch ? std::string(*row.compositing_switch) : "(unset)");
    }
    // What the switch then gives the platform windows: what the software renderer would have.
    EXPECT_EQ(platform_drawing_mode(std::nullopt, "1"),
              platform_drawing_mode("llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt));
}

}  // namespace
}  // namespace orva::core
