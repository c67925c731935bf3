// A downloaded picture in a (hidden) window: the pixels decoded when it came
// are the ones drawn, and the frame that first draws it decodes nothing again.

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 240;

using Bytes = std::vector<std::uint8_t>;

// A 2x2 picture of one colour: its PNG file and its RGBA pixels.
Bytes pixels(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Bytes px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), {r, g, b, 255});
    return px;
}
Bytes pngOf(const Bytes& px)
{
    Bytes out;
    stbi_write_png_to_func(
        [](void* to, void* data, int n) {
            auto* o = static_cast<Bytes*>(to);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n);
        },
        &out, 2, 2, 4, px.data(), 8);
    return out;
}

TEST(DownloadedPicture, IsDrawnFromThePixelsDecodedWhenItCame)
{
    kb::Engine engine{kb::EngineConfig{.logToStderr = false}};
    // The file says magenta, the pixels decoded with it say green: a second
    // decode in the frame would draw magenta.
    auto texture = kb::Texture::fromDecoded(pngOf(pixels(255, 0, 255)), pixels(0, 255, 0), 2, 2);
    engine.registerScene("Tile", [&](kb::Scene& s) {
        auto& canvas = s.create("Canvas");
        canvas.addComponent<kb::Canvas>();
        auto& tile = s.create("Tile", &canvas);
        tile.addComponent<kb::RectTransform>().stretch();
        tile.addComponent<kb::RawImage>().texture = texture;
    });
    const kb::window::WindowOptions o = kbtest::testWindowOptions(kW, kH);
    std::string error;
    auto window = kb::window::GameWindow::open(engine, o, error);
    if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
    window->keepFrames(true);
    ASSERT_TRUE(engine.bootScene("Tile"));
    for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);

    const auto& frame = window->lastFrame();
    const std::size_t at = (static_cast<std::size_t>(kH / 2) * kW + kW / 2) * 3;
    ASSERT_GT(frame.size(), at + 2);
    EXPECT_LT(int{frame[at]}, 60);
    EXPECT_GT(int{frame[at + 1]}, 200);
    EXPECT_LT(int{frame[at + 2]}, 60);
}

} // namespace
