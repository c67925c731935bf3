// The main menu. Its objects, for the buttons' scripts and the outward links:
//   MainMenu            mainmenu, OnBoardMm, the click's audio source
//   MenuCanvas/StartGamePanel     the buttons (startGameCanvas)
//   MenuCanvas/RateUsPanel        the rate-us panel (rateuscanvas), off at start
//   MenuCanvas/CrossPromoTiles    the promotion tiles of the maker's other games
//   MenuCanvas/MenuHint           the first-run hint (OnBoardMm's Onboard)
//   MenuCanvas/LoadingGame        an overlay hidden at start (loadingGameCanvas)
//   ResetCanvas, ExitCanvas       the reset and exit dialogs (restcan, exitScreen)

#include "content/mainmenu/MainMenuScene.hpp"

#include "content/FrontendUi.hpp"
#include "content/promotion/Promotion.hpp"
#include "content/SceneParts.hpp"
#include "content/settings/SettingsScreen.hpp"
#include "content/showroom/VehicleModels.hpp"
#include "frontend/FirstRunScreens.hpp"
#include "frontend/gameplay.hpp"
#include "frontend/mainmenu.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"

#include <glm/glm.hpp>

#include <cmath>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;
using namespace ui;

// Boxes are placed by their centres, so each one here is lifted by half its height to stand on the
// ground at y = 0. The car stands at the origin, and the pavements and buildings are laid out at
// plus and minus x about it.
void buildBackdrop(Scene& s)
{
    // The car stands right of the buttons, seen from the front, low, as
    // a photograph of it on an evening street would.
    auto& cam = node(s, "MenuCamera", nullptr, {-1.6f, 1.3f, 6.8f});
    // Turns the direction to the aim point into angles: pitch is positive looking down, yaw is
    // measured from +z towards +x. From (-1.6, 1.3, 6.8) to (2.4, 1.0, 0.0) is (4.0, -0.3, -6.8),
    // which gives about 2.2 degrees down and a yaw of about 149.5. The aim is at x = 2.4 while the
    // car is at x = 0, which keeps the car off the middle of the view, so change the camera's
    // place and the aim together.
    const glm::vec3 look = glm::normalize(glm::vec3(2.4f, 1.0f, 0.0f) - cam.transform().position());
    cam.transform().setEulerAngles({glm::degrees(std::asin(-look.y)), glm::degrees(std::atan2(look.x, look.z)), 0.0f});
    auto& camera = cam.addComponent<kb::Camera>();
    camera.backgroundColor = {0.98f, 0.62f, 0.38f, 1.0f};
    camera.fieldOfView = 50.0f;
    auto& sun = node(s, "Sun", nullptr, {0.0f, 30.0f, 0.0f});
    sun.transform().setEulerAngles({25.0f, 200.0f, 0.0f});
    sun.addComponent<kb::Light>().type = kb::Light::Type::Directional;

    shape(node(s, "Road", nullptr), kb::Shape::Kind::Plane, {12.0f, 1.0f, 12.0f}, {0.5f, 0.5f, 0.52f, 1.0f}).surface =
        kb::Shape::Surface::Asphalt;
    // Ten dashes, 3 long and 8 apart, from z = -40 to z = 32. Their tops lie 0.02 above the road,
    // since two surfaces at the same height would flicker.
    for (int i = 0; i < 10; ++i)
        shape(node(s, "LaneMark" + std::to_string(i), nullptr, {-1.0f, 0.01f, -40.0f + 8.0f * static_cast<float>(i)}),
            kb::Shape::Kind::Box, {0.18f, 0.02f, 3.0f}, {0.95f, 0.9f, 0.7f, 1.0f});
    const kb::Color walls[4] = {
        {0.85f, 0.62f, 0.5f, 1.0f}, {0.7f, 0.72f, 0.78f, 1.0f}, {0.92f, 0.85f, 0.7f, 1.0f}, {0.6f, 0.66f, 0.76f, 1.0f}};
    // Pavements and a row of buildings on each side of the street.
    for (float side : {-1.0f, 1.0f}) {
        // The pavement is 5 wide about x = 7.5, so it spans 5 to 10. The buildings are 10 wide
        // about x = 15 and begin at 10, just where it ends, so changing one of these numbers opens
        // a gap or an overlap.
        shape(node(s, side < 0 ? "PavementWest" : "PavementEast", nullptr, {side * 7.5f, 0.08f, -20.0f}),
            kb::Shape::Kind::Box, {5.0f, 0.16f, 80.0f}, {0.8f, 0.8f, 0.8f, 1.0f})
            .surface = kb::Shape::Surface::Pavement;
        for (int i = 0; i < 8; ++i) {
            // Heights that look random but come out the same on each run, from 9 to 19. The east
            // side gets 9, 14, 19, 13 and so on; the 3 added on the west shifts its row to 12, 17,
            // 11, 16, so the two sides don't mirror each other. Centres 10 apart with a depth of 9
            // leave a gap of 1 between neighbours.
            const float h = 9.0f + static_cast<float>((i * 5 + (side < 0 ? 3 : 0)) % 11);
            auto& b = node(s, std::string(side < 0 ? "West" : "East") + "Building" + std::to_string(i), nullptr,
                {side * 15.0f, h * 0.5f, -60.0f + 10.0f * static_cast<float>(i)});
            // The four colours repeat along the row; the west starts one further on, so buildings
            // facing each other differ in colour.
            shape(b, kb::Shape::Kind::Box, {10.0f, h, 9.0f}, walls[(i + (side < 0 ? 1 : 0)) % 4]).surface =
                kb::Shape::Surface::Facade;
        }
    }
    auto& stand = node(s, "MenuCar", nullptr, {0.0f, 0.0f, 0.0f}, -35.0f);
    buildVehicleModel(s, &stand, 1, "MenuCarModel");
}

// Fills the menu's canvas and hands the panels it makes to the scripts that work them: three to
// the menu, one to the hint. The scripts must exist before this runs, because the buttons are
// bound to them as they are made.
void buildMenu(Scene& s, mainmenu& menu, OnBoardMm& hint, SettingsScreen& settings)
{
    auto& canvasGo = canvas(s, "MenuCanvas", 0).gameObject();

    // The title, top left, over a soft band.
    auto& titleBand = box(s, "TitleBand", canvasGo, {0.0f, 1.0f}, {330.0f, -120.0f}, {620.0f, 190.0f}, palette::strip);
    // The band is only decoration, so it must not catch taps meant for something under it.
    titleBand.raycastTarget = false;
    textAt(s, "Title", titleBand.gameObject(), {0.5f, 0.5f}, {0.0f, 24.0f}, {600.0f, 90.0f}, "KELBROOK", 78,
        palette::gold);
    textAt(s, "Subtitle", titleBand.gameObject(), {0.5f, 0.5f}, {0.0f, -46.0f}, {600.0f, 40.0f},
        "CITY TRAFFIC INSPECTOR", 26, palette::paper);

    // The buttons, down the left side.
    auto& panelGo = s.create("StartGamePanel", &canvasGo);
    // The buttons share this full-size parent, so switching off the one object takes them all
    // away, the corner ones too. The title hangs from the canvas itself and stays.
    panelGo.addComponent<kb::RectTransform>().stretch();
    menu.startGameCanvas = &panelGo;
    const glm::vec2 left{0.0f, 0.5f};
    button(s, "PlayButton", panelGo, left, {200.0f, 40.0f}, {320.0f, 100.0f}, "PLAY", palette::gold, 46)
        .bind(menu, "PlayLevel", &mainmenu::PlayLevel);
    // Positions are the buttons' centres. Two of width 156 at 118 and 282 span 40 to 196 and 204
    // to 360, which lines the pair up with the PLAY button's 40 to 360 and leaves 8 between them.
    // Keep these sums when resizing a button.
    button(s, "RateUsButton", panelGo, left, {118.0f, -64.0f}, {156.0f, 64.0f}, "Rate us", palette::blue, 22)
        .bind(menu, "Rateus", &mainmenu::Rateus);
    button(s, "MoreGamesButton", panelGo, left, {282.0f, -64.0f}, {156.0f, 64.0f}, "More games", palette::blue, 22)
        .bind(menu, "more", &mainmenu::more);
    button(s, "ResetButton", panelGo, left, {118.0f, -140.0f}, {156.0f, 64.0f}, "Reset", palette::blue, 22)
        .bind(menu, "Resetscreen", &mainmenu::Resetscreen);
    button(s, "ExitButton", panelGo, left, {282.0f, -140.0f}, {156.0f, 64.0f}, "Exit", palette::red, 22)
        .bind(menu, "Exiitscreen", &mainmenu::Exiitscreen);
    // The handler is kept after this function returns, so it takes its own copy of the reference
    // to the screen.
    kb::Ref<SettingsScreen> settingsRef(&settings);
    button(s, "SettingsButton", panelGo, left, {200.0f, -216.0f}, {320.0f, 64.0f}, "Settings", palette::blue, 22)
        .bind("SettingsScreen.Settings", [settingsRef] { settingsRef->Settings(); });
    // Follow us, bottom right.
    const glm::vec2 corner{1.0f, 0.0f};
    button(s, "FacebookButton", panelGo, corner, {-250.0f, 130.0f}, {64.0f, 64.0f}, "f", palette::blue, 30)
        .bind(menu, "fb", &mainmenu::fb);
    button(s, "TwitterButton", panelGo, corner, {-170.0f, 130.0f}, {64.0f, 64.0f}, "t", palette::blue, 30)
        .bind(menu, "twitter", &mainmenu::twitter);
    button(s, "YoutubeButton", panelGo, corner, {-90.0f, 130.0f}, {64.0f, 64.0f}, "yt", palette::red, 26)
        .bind(menu, "yt", &mainmenu::yt);

    // The maker's other games (filled by the cross promotion): a banner-type
    // tile at the bottom, a native-type one at the top right.
    auto& promo = s.create("CrossPromoTiles", &canvasGo);
    // Stretched over the whole canvas so that tiles anchored to its edges land at the edges of the
    // screen.
    promo.addComponent<kb::RectTransform>().stretch();
    buildPromotionTiles(s, promo);

    // The rate-us panel, in place of the buttons: stars, then the store or
    // a mail to us.
    auto rate = dialog(s, "RateUsPanel", canvasGo, {640.0f, 420.0f}, "Enjoying Kelbrook?", "");
    textAt(s, "RateUsPanelMessage", rate.panel, {0.5f, 1.0f}, {0.0f, -100.0f}, {560.0f, 36.0f},
        "Tap the stars to rate us", 24, palette::mist);
    buildRateUsStars(s, rate.panel);
    button(s, "RateUsClose", rate.panel, {0.5f, 0.0f}, {-140.0f, 60.0f}, {220.0f, 70.0f}, "Close", palette::blue)
        .bind(menu, "closerateus", &mainmenu::closerateus);
    rate.root.setActive(false);
    rate.root.traced = true;
    // The menu gets the dialog's root, not its inner panel, so that switching it covers everything
    // the dialog is made of. The hint below is handed over the same way.
    menu.rateuscanvas = &rate.root;

    // The first-run hint, over everything of the menu.
    auto tip = dialog(s, "MenuHint", canvasGo, {620.0f, 330.0f}, "Welcome, Inspector!",
        "Tap PLAY, choose your patrol vehicle and your first mission. Keep the city's traffic safe!");
    button(s, "MenuHintOk", tip.panel, {0.5f, 0.0f}, {0.0f, 60.0f}, {220.0f, 70.0f}, "Got it")
        .bind(hint, "hideOnbm", &OnBoardMm::hideOnbm);
    tip.root.setActive(false);
    tip.root.traced = true;
    hint.Onboard = &tip.root;

    auto& loading = cover(s, "LoadingGame", canvasGo, palette::night).gameObject();
    text(s, "LoadingGameText", loading, "Loading...", 40);
    menu.loadingGameCanvas = &loading;
}

// Builds the two questions, each on a canvas of its own apart from the menu's. Mind the near
// names: the menu's buttons are bound to Resetscreen and Exiitscreen, the dialogs' red buttons to
// Reset and Exit. They are bound in the same way, so a mix-up would still compile.
void buildDialogs(Scene& s, mainmenu& menu)
{
    auto& reset = canvas(s, "ResetCanvas", 20);
    auto r = dialog(s, "ResetDialog", reset.gameObject(), {640.0f, 360.0f}, "Reset progress?",
        "Your levels, score and cars start over. This can't be undone.");
    button(s, "ResetYes", r.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {220.0f, 70.0f}, "Reset", palette::red)
        .bind(menu, "Reset", &mainmenu::Reset);
    button(s, "ResetNo", r.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {220.0f, 70.0f}, "Close", palette::blue)
        .bind(menu, "noResetscreen", &mainmenu::noResetscreen);
    // Hidden by disabling the canvas component, while its object stays active. restcan therefore
    // holds a canvas, unlike rateuscanvas, which holds an object.
    reset.setEnabled(false);
    menu.restcan = &reset;

    auto& exit = canvas(s, "ExitCanvas", 30);
    auto e = dialog(s, "ExitDialog", exit.gameObject(), {600.0f, 340.0f}, "Leave the game?",
        "The city will wait for you, Inspector.");
    button(s, "ExitYes", e.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {220.0f, 70.0f}, "Yes", palette::red)
        .bind(menu, "Exit", &mainmenu::Exit);
    button(s, "ExitNo", e.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {220.0f, 70.0f}, "No", palette::green)
        .bind(menu, "noexit", &mainmenu::noexit);
    menu.exitScreen = &exit;
}

} // namespace

// The order matters. The scripts come first, since the buttons bind to them, and the menu's canvas
// is filled before the dialogs are added. Everything is created in the given scene, and the
// references passed between the steps point at objects there.
void buildMainMenuScene(Scene& scene)
{
    auto& root = scene.create("MainMenu");
    auto& menu = root.addComponent<mainmenu>();
    auto& hint = root.addComponent<OnBoardMm>();
    auto& clickSource = root.addComponent<kb::AudioSource>();
    // This source waits for a tap, so it must not sound when the scene starts. The click itself is
    // given to the menu as sound_touch, not set on the source.
    clickSource.playOnAwake = false;
    clickSource.kind = kb::AudioKind::Ui;
    menu.sound_touch = kb::AudioClips::of(scene.engine()).load("click");
    // The menu's theme, from the start.
    auto& theme = scene.create("MenuTheme").addComponent<kb::AudioSource>();
    theme.kind = kb::AudioKind::Music;
    theme.loop = true;
    theme.setClip(kb::AudioClips::of(scene.engine()).load("music/menu_theme"));
    scene.create("BannerHolder").addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;

    buildBackdrop(scene);
    // The settings screen is built as an argument, so it exists before the menu's Settings button
    // is bound to it.
    buildMenu(scene, menu, hint, buildSettingsScreen(scene, 40));
    buildDialogs(scene, menu);
}

} // namespace kelbrook
