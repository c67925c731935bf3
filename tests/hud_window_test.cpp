// The HUD's drawing where it is made cheap: texts laid out once and packed
// into shared atlas pages (a changed number must show the new number, also
// after the pages have been cleared and filled again), outlines baked into
// the text's picture, and a panel with a shadow and a rim drawn as the
// blend of the three, every pixel once.
//
// The tests need a display (the test command runs them on Xvfb); without one
// they skip with a message.

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/UiRenderer.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kb;
using kb::window::GameWindow;

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kDt = 1.0f / 60.0f;

struct Rgb {
    int r, g, b;
};

// A camera over an empty world (the sky), a canvas with a text at the top-left and
// a panel at the bottom-right.
struct HudTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;
    Text* text = nullptr;
    Image* panel = nullptr;

    void SetUp() override
    {
        engine.registerScene("Hud", [this](Scene& s) {
            auto& cam = s.create("Camera");
            cam.addComponent<Camera>().backgroundColor = {0.2f, 0.4f, 0.6f, 1.0f};
            auto& canvasObj = s.create("Canvas");
            canvasObj.addComponent<Canvas>();
            auto& label = s.create("Label", &canvasObj);
            auto& lt = label.addComponent<RectTransform>();
            lt.anchorMin = lt.anchorMax = {0.0f, 1.0f};
            lt.offsetMin = {10.0f, -110.0f};
            lt.offsetMax = {410.0f, -10.0f};
            text = &label.addComponent<Text>();
            text->fontSize = 50;
            text->alignment = TextAnchor::MiddleCenter;
            auto& p = s.create("Panel", &canvasObj);
            auto& pt = p.addComponent<RectTransform>();
            pt.anchorMin = pt.anchorMax = {1.0f, 0.0f};
            pt.offsetMin = {-310.0f, 40.0f};
            pt.offsetMax = {-60.0f, 160.0f};
            panel = &p.addComponent<Image>();
            panel->color = {0.9f, 0.2f, 0.1f, 0.6f};
            panel->shadow = true;
        });
        std::string error;
        window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("Hud"));
        window->frame(kDt);
    }

    Rgb at(int x, int y) const
    {
        auto size = window->lastFrameSize();
        const auto& px = window->lastFrame();
        std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // The text's part of the last frame (the box and a little round it).
    std::vector<std::uint8_t> textPixels() const
    {
        std::vector<std::uint8_t> out;
        const float k = Canvas().scaleFactor({kW, kH});
        const int x1 = static_cast<int>(420 * k), y0 = kH - static_cast<int>(120 * k);
        for (int y = y0; y < kH; ++y)
            for (int x = 0; x < x1; ++x) {
                Rgb c = at(x, y);
                out.insert(out.end(),
                    {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
            }
        return out;
    }
    std::vector<std::uint8_t> show(const std::string& s)
    {
        text->text = s;
        window->frame(kDt);
        return textPixels();
    }
};

TEST_F(HudTest, AChangingNumberShowsTheNewNumberAlsoAfterThePagesAreFilledAndCleared)
{
    // Each number as first drawn, in a fresh cache.
    const std::vector<std::uint8_t> seven = show("7 s"), eight = show("8 s");
    ASSERT_NE(seven, eight);
    // Glyphs, not a block: the white pixels fill only part of the box round them.
    for (const auto* shown : {&seven, &eight}) {
        const int w = static_cast<int>(420 * Canvas().scaleFactor({kW, kH}));
        int white = 0, x0 = w, x1 = 0, y0 = 1 << 20, y1 = 0;
        for (std::size_t i = 0; i + 2 < shown->size(); i += 3)
            if ((*shown)[i] > 230 && (*shown)[i + 1] > 230 && (*shown)[i + 2] > 230) {
                const int x = static_cast<int>(i / 3) % w, y = static_cast<int>(i / 3) / w;
                ++white;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GT(white, 50);
        EXPECT_LT(white, (x1 - x0 + 1) * (y1 - y0 + 1) / 2);
    }
    EXPECT_EQ(show("7 s"), seven) << "the kept text is drawn again as it was";
    EXPECT_EQ(window->ui().stats().textsMade, 0) << "an unchanged text is not laid out again";
    EXPECT_EQ(show("8 s"), eight);

    // Hundreds of texts, each for a frame, fill the atlas pages; texts not
    // drawn for a while go and pages are cleared for new ones. The two
    // numbers, back now and then, must still be themselves.
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::uint8_t> shown = show("countdown " + std::to_string(1000 + i));
        if (i % 97 == 0) {
            ASSERT_EQ(show("7 s"), seven) << "after " << i << " other texts";
            ASSERT_EQ(show("8 s"), eight) << "after " << i << " other texts";
            ASSERT_NE(shown, seven);
        }
    }
    EXPECT_EQ(show("8 s"), eight);
    EXPECT_EQ(show("7 s"), seven);
    // Plain shapes come from the text's texture: the panel, the text and its
    // outline drawn in one call.
    EXPECT_EQ(window->ui().stats().drawCalls, 1);
}

TEST_F(HudTest, AnOutlineRingsTheGlyphsInItsColourAndFadesWithTheText)
{
    auto count = [&](auto&& pred) {
        int n = 0;
        for (int y = kH / 2; y < kH; ++y)
            for (int x = 0; x < kW / 2 + 100; ++x) n += pred(at(x, y)) ? 1 : 0;
        return n;
    };
    auto white = [](Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; };
    auto dark = [](Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; };
    // The sky alone, to tell the text from it.
    window->frame(kDt);
    const std::vector<std::uint8_t> sky = window->lastFrame();
    auto changed = [&] {
        int n = 0;
        const auto& now = window->lastFrame();
        for (int y = kH / 2; y < kH; ++y)
            for (int x = 0; x < kW / 2 + 100; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 3 +
                        static_cast<std::size_t>(ch);
                    if (std::abs(now[i] - sky[i]) > 6) {
                        ++n;
                        break;
                    }
                }
        return n;
    };
    text->text = "OUTLINE";
    window->frame(kDt);
    const int whitePlain = count(white);
    ASSERT_GT(whitePlain, 200);
    EXPECT_EQ(count(dark), 0);

    text->outline = {0.0f, 0.0f, 0.0f, 1.0f};
    window->frame(kDt);
    const int whiteOutlined = count(white), darkOutlined = count(dark);
    EXPECT_GT(whiteOutlined, whitePlain * 7 / 10) << "the fill is on top of its outline";
    EXPECT_GT(darkOutlined, whitePlain / 3) << "a dark ring round the letters";
    // Every dark pixel is next to the glyphs: within the outline's reach of a
    // pixel that is not the background.
    for (int y = kH / 2; y < kH - 3; ++y)
        for (int x = 3; x < kW / 2 + 100; ++x)
            if (dark(at(x, y))) {
                bool nearInk = false;
                for (int dy = -3; dy <= 3 && !nearInk; ++dy)
                    for (int dx = -3; dx <= 3 && !nearInk; ++dx) nearInk = white(at(x + dx, y + dy));
                ASSERT_TRUE(nearInk) << "a stray outline pixel at " << x << "," << y;
            }

    // Red letters with a green outline: both colours as asked.
    text->color = {1.0f, 0.0f, 0.0f, 1.0f};
    text->outline = {0.0f, 1.0f, 0.0f, 1.0f};
    window->frame(kDt);
    EXPECT_GT(count([](Rgb c) { return c.r > 220 && c.g < 40 && c.b < 40; }), whitePlain * 7 / 10);
    EXPECT_GT(count([](Rgb c) { return c.g > 220 && c.r < 40 && c.b < 40; }), whitePlain / 3);

    // Half faded with its canvas group: the outline too lets the background through.
    text->color = {1.0f, 1.0f, 1.0f, 1.0f};
    text->outline = {0.0f, 0.0f, 0.0f, 1.0f};
    text->gameObject().addComponent<CanvasGroup>().setAlpha(0.5f);
    window->frame(kDt);
    EXPECT_EQ(count(dark), 0);
    EXPECT_EQ(count(white), 0);
    EXPECT_GT(changed(), whitePlain);
}

TEST_F(HudTest, APanelWithAShadowShowsTheBlendOfItsShadowRimAndColour)
{
    const float k = Canvas().scaleFactor({kW, kH});
    // The panel: 310..60 units from the right edge, 40..160 up from the bottom.
    const int left = kW - static_cast<int>(310.0f * k), right = kW - static_cast<int>(60.0f * k);
    const int bottom = static_cast<int>(40.0f * k), top = static_cast<int>(160.0f * k);
    const int midX = (left + right) / 2, midY = (bottom + top) / 2;
    ASSERT_GE(std::max(3.0f, 6.0f * k), 3.0f);
    // Over the background: the shadow (black, 0.35 of the panel's alpha),
    // the rim (white, the same), the panel's colour, one over another.
    auto over = [](float dst, float src, float a) { return src * a + dst * (1.0f - a); };
    const float a = panel->color.a * 0.35f;
    // What is under the panel (the sky's haze goes down the screen).
    panel->gameObject().setActive(false);
    window->frame(kDt);
    std::vector<Rgb> under;
    const int points[5][2] = {{midX, midY}, {left + 1, midY}, {midX, top + 1}, {midX, bottom - 3}, {left - 20, midY}};
    for (const auto& p : points) under.push_back(at(p[0], p[1]));
    panel->gameObject().setActive(true);
    int point = 0;
    auto expect = [&](Rgb got, bool shadow, bool rim, bool body, const char* where) {
        const Rgb u = under[static_cast<std::size_t>(point++)];
        const float bg[3] = {
            static_cast<float>(u.r) / 255.0f, static_cast<float>(u.g) / 255.0f, static_cast<float>(u.b) / 255.0f};
        const float col[3] = {panel->color.r, panel->color.g, panel->color.b};
        for (int i = 0; i < 3; ++i) {
            float v = bg[i];
            if (shadow) v = over(v, 0.0f, a);
            if (rim) v = over(v, 1.0f, a);
            if (body) v = over(v, col[i], panel->color.a);
            const int want = static_cast<int>(v * 255.0f + 0.5f);
            const int have = i == 0 ? got.r : i == 1 ? got.g : got.b;
            EXPECT_NEAR(have, want, 3) << where << ", channel " << i;
        }
    };
    window->frame(kDt);
    expect(at(midX, midY), true, true, true, "the middle");
    // The shadow lies 3 or more pixels right and down, the rim 2 round it.
    expect(at(left + 1, midY), false, true, true, "the left edge, clear of the shadow");
    expect(at(midX, top + 1), false, true, false, "the rim above the top edge");
    expect(at(midX, bottom - 3), true, false, false, "the shadow under the bottom edge");
    expect(at(left - 20, midY), false, false, false, "beside it");
}

} // namespace

// The fade over everything: with it fully dark, no driving control shows
// through, neither one on its car's control canvas nor one that stands on
// no canvas at all (the picture is black from corner to corner).
TEST(HudFade, CoversTheDrivingControls)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    engine.registerScene("Fade", [](Scene& s) {
        auto& cam = s.create("Camera");
        cam.addComponent<Camera>().backgroundColor = {0.2f, 0.4f, 0.6f, 1.0f};
        auto& dashboard = s.create("Dashboard").addComponent<Canvas>();
        dashboard.sortingOrder = 1;
        auto& withCanvas = s.create("CarWithControls");
        withCanvas.addComponent<VehicleController>().dashboard = &dashboard;
        s.create("CarWithoutCanvas").addComponent<VehicleController>();
        auto& fadeCanvas = s.create("FadeCanvas").addComponent<Canvas>();
        fadeCanvas.sortingOrder = 100;
        auto& fade = s.create("Fade", &fadeCanvas.gameObject());
        fade.addComponent<RectTransform>().stretch();
        fade.addComponent<Image>().color = colors::black;
        fade.addComponent<CanvasGroup>().setAlpha(1.0f);
    });
    std::string error;
    auto window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
    if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
    window->keepFrames(true);
    ASSERT_TRUE(engine.bootScene("Fade"));
    for (int i = 0; i < 3; ++i) window->frame(kDt);
    int brightest = 0;
    for (std::uint8_t v : window->lastFrame()) brightest = std::max(brightest, static_cast<int>(v));
    EXPECT_LT(brightest, 8) << "something is drawn over the fade";
}
