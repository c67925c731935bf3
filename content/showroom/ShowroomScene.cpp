// The vehicle showroom: the four patrol vehicles on one turntable, the camera
// stepping back for the bigger cars, and the screens of buying and unlocking.
// Objects the scripts and the tests use:
//   Showroom                        gameplay, TurntableSwipe, the click's audio source
//   Turntable/Vehicle0..3           the models (bikes)
//   ShowroomCanvas                  the selection screen (maincanvas)
//   ShowroomCanvas/Stats0..3        each vehicle's stats (speedshow)
//   ShowroomCanvas/PricePanel       price and unlock note (prices)
//   ShowroomCanvas/TurntableSwipe   the invisible stick a swipe moves
//   ShowroomCanvas/UnlockPanel      watch a video for the car (unlockpanel)
//   ShowroomCanvas/ShowroomHint     the first-run hint (OnBoard)
//   BuyCarCanvas, NotEnoughCanvas, NoVideoCanvas   buycar, notEnoughscr, popup

#include "content/showroom/ShowroomScene.hpp"

#include "content/FrontendUi.hpp"
#include "content/SceneParts.hpp"
#include "content/showroom/VehicleModels.hpp"
#include "frontend/gameplay.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Joystick.hpp"
#include "promotion/AdIds.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;
using namespace ui;

// Sizes kDistance and the stats table, and sets how many models and cards are made. The camera
// points pos2 to pos4 are written out one by one, so a fifth vehicle needs more than a new number
// here.
constexpr int kVehicles = 4;

// Where the camera looks, and how far back it stands for each vehicle.
constexpr glm::vec3 kLookAt{0.0f, 0.9f, 0.0f};
// Indexed by vehicle number, like bikes and speedshow. Vehicle 0 has the nearest place, which is
// also where the camera starts.
constexpr float kDistance[kVehicles] = {4.2f, 7.0f, 7.4f, 7.8f};

// Gives the camera's place at a distance from kLookAt. The direction is normalised first, so the
// distance is the true range: at 4.2 the point is about (-1.95, 2.03, 3.54). Without that every
// camera would stand about 1.19 times too far back.
glm::vec3 cameraPoint(float distance)
{
    // From the front-left, a little above: the same line for every vehicle,
    // so the camera only steps back along it.
    const glm::vec3 dir = glm::normalize(glm::vec3(-0.55f, 0.32f, 1.0f));
    return kLookAt + dir * distance;
}

// Makes the camera and its points, the lights, the hall and the turntable with its models, and
// leaves in the gameplay script the references it needs to move the camera and switch vehicles:
// cam, pos2 to pos4 and bikes.
void buildStage(Scene& s, gameplay& show)
{
    auto& camGo = node(s, "ShowroomCamera", nullptr, cameraPoint(kDistance[0]));
    // Set once and good for all four places: they lie on one line through kLookAt, so the
    // direction of view is the same from each. quatLookAtLH turns +z towards the target.
    const glm::vec3 look = glm::normalize(kLookAt - cameraPoint(kDistance[0]));
    camGo.transform().setRotation(glm::quatLookAtLH(look, glm::vec3(0.0f, 1.0f, 0.0f)));
    auto& camera = camGo.addComponent<kb::Camera>();
    camera.backgroundColor = {0.08f, 0.1f, 0.16f, 1.0f};
    camera.fieldOfView = 45.0f;
    show.cam = &camGo.transform();
    auto& points = node(s, "CameraPoints");
    // The points start at vehicle 1, so pos2 takes kDistance[1]; vehicle 0's place is the camera's
    // own starting position.
    show.pos2 = &node(s, "pos2", &points, cameraPoint(kDistance[1])).transform();
    show.pos3 = &node(s, "pos3", &points, cameraPoint(kDistance[2])).transform();
    show.pos4 = &node(s, "pos4", &points, cameraPoint(kDistance[3])).transform();

    auto& sun = node(s, "KeyLight", nullptr, {0.0f, 20.0f, 0.0f});
    sun.transform().setEulerAngles({50.0f, 150.0f, 0.0f});
    sun.addComponent<kb::Light>().type = kb::Light::Type::Directional;
    auto& lamp = node(s, "SpotLamp", nullptr, {0.0f, 6.0f, 0.0f});
    auto& point = lamp.addComponent<kb::Light>();
    point.range = 12.0f;
    point.intensity = 0.8f;
    point.color = {1.0f, 0.95f, 0.85f, 1.0f};

    // The hall: a dark floor, the back walls with a stripe of light.
    shape(node(s, "Floor", nullptr, {0.0f, -0.02f, 0.0f}), kb::Shape::Kind::Plane, {6.0f, 1.0f, 6.0f},
        {0.13f, 0.14f, 0.18f, 1.0f});
    // There are walls only at -z and +x, the sides the camera faces from its place at -x and +z.
    // Moving the camera round to another side would show the hall's open edges.
    shape(node(s, "BackWall", nullptr, {0.0f, 5.0f, -12.0f}), kb::Shape::Kind::Box, {60.0f, 10.0f, 0.4f},
        {0.16f, 0.19f, 0.27f, 1.0f});
    shape(node(s, "SideWall", nullptr, {12.0f, 5.0f, 0.0f}), kb::Shape::Kind::Box, {0.4f, 10.0f, 60.0f},
        {0.14f, 0.17f, 0.24f, 1.0f});
    // The wall's front face is at z -11.8 and the stripe reaches from -11.8 to -11.6, so it stands
    // out from the wall instead of flickering inside its surface. The side stripe does the same
    // along x.
    shape(node(s, "WallStripe", nullptr, {0.0f, 3.2f, -11.7f}), kb::Shape::Kind::Box, {60.0f, 0.25f, 0.2f},
        {0.99f, 0.76f, 0.13f, 1.0f});
    shape(node(s, "SideStripe", nullptr, {11.7f, 3.2f, 0.0f}), kb::Shape::Kind::Box, {0.2f, 0.25f, 60.0f},
        {0.16f, 0.45f, 0.9f, 1.0f});

    // The turntable and the vehicles on it, one shown at a time.
    auto& base = node(s, "TurntableBase", nullptr, {0.0f, 0.04f, 0.0f});
    // Wider than the turntable and set lower, so its edge shows as a gold rim round it.
    shape(base, kb::Shape::Kind::Cylinder, {6.4f, 0.04f, 6.4f}, {0.99f, 0.76f, 0.13f, 1.0f});
    auto& table = node(s, "Turntable", nullptr, {0.0f, 0.1f, 0.0f});
    shape(table, kb::Shape::Kind::Cylinder, {6.0f, 0.05f, 6.0f}, {0.22f, 0.24f, 0.3f, 1.0f});
    table.addComponent<InappScript>();
    for (int v = 0; v < kVehicles; ++v) {
        // The models are children of the turntable, so they turn with it. They are pushed in
        // vehicle order and all start hidden; bikes[v] must stay the same vehicle as Stats v and
        // kDistance[v].
        auto& model = buildVehicleModel(s, &table, v, "Vehicle" + std::to_string(v));
        model.transform().setLocalPosition({0.0f, 0.05f, 0.0f});
        model.setActive(false);
        show.bikes.push_back(&model);
    }
}

// A stat as a row of five blocks.
void statRow(Scene& s, GameObject& parent, const std::string& name, float y, int value)
{
    // The name spans x 10 to 150 and the first block starts at 158. The last block ends at 302,
    // inside the card's width of 330.
    textAt(s, name + "Name", parent, {0.0f, 1.0f}, {80.0f, y}, {140.0f, 30.0f}, name, 20, palette::mist,
        kb::TextAnchor::MiddleLeft);
    for (int i = 0; i < 5; ++i)
        box(s, name + std::to_string(i), parent, {0.0f, 1.0f}, {170.0f + 30.0f * static_cast<float>(i), y},
            {24.0f, 14.0f}, i < value ? palette::gold : kb::Color{1.0f, 1.0f, 1.0f, 0.15f})
            .raycastTarget = false;
}

// Lays out the selection screen and connects it both ways: the buttons call gameplay's methods,
// and the texts, cards and panels that change are left in gameplay's fields. The swipe script gets
// its stick here as well.
void buildScreen(Scene& s, gameplay& show, TurntableSwipe& swipe)
{
    auto& main = canvas(s, "ShowroomCanvas", 0);
    show.maincanvas = &main;
    auto& top = main.gameObject();

    // The top bar: back to the menu, the screen's name, the score.
    box(s, "TopBar", top, {0.5f, 1.0f}, {0.0f, -45.0f}, {1280.0f, 90.0f}, palette::strip).raycastTarget = false;
    // The button's action runs long after this function has returned, so it keeps a copy of the
    // engine's pointer and refers to nothing local.
    kb::Engine* engine = &s.engine();
    button(s, "MenuButton", top, {0.0f, 1.0f}, {90.0f, -45.0f}, {130.0f, 60.0f}, "< Menu", palette::blue, 22)
        .bind("Menu", [engine] { engine->loadScene("MainMenu"); });
    textAt(s, "ShowroomTitle", top, {0.5f, 1.0f}, {0.0f, -45.0f}, {600.0f, 60.0f}, "CHOOSE YOUR PATROL", 36,
        palette::gold);
    auto& scoreBox = box(s, "ScoreBox", top, {1.0f, 1.0f}, {-150.0f, -45.0f}, {240.0f, 60.0f}, palette::panel);
    scoreBox.raycastTarget = false;
    textAt(s, "ScoreCaption", scoreBox.gameObject(), {0.0f, 0.5f}, {55.0f, 0.0f}, {90.0f, 50.0f}, "SCORE", 18,
        palette::mist);
    show.score = &textAt(s, "ScoreText", scoreBox.gameObject(), {1.0f, 0.5f}, {-70.0f, 0.0f}, {130.0f, 50.0f}, "0", 30,
        palette::gold, kb::TextAnchor::MiddleRight);

    // Each vehicle's name and stats, on the left.
    const int stats[kVehicles][3] = {{2, 5, 1}, {3, 3, 3}, {5, 3, 2}, {4, 2, 5}};
    for (int v = 0; v < kVehicles; ++v) {
        // All four cards take the same place and start hidden, so no more than one should be on at
        // a time. Their order in speedshow is the vehicle number.
        auto& card =
            box(s, "Stats" + std::to_string(v), top, {0.0f, 0.5f}, {190.0f, 80.0f}, {330.0f, 220.0f}, palette::panel)
                .gameObject();
        textAt(
            s, "VehicleName", card, {0.5f, 1.0f}, {0.0f, -36.0f}, {300.0f, 44.0f}, vehicleName(v), 30, palette::paper);
        // A value lights that many of the five blocks: vehicle 0, with {2, 5, 1}, gets two for
        // speed, all five for handling and one for armour. A value above 5 would look like 5.
        statRow(s, card, "Speed", -90.0f, stats[v][0]);
        statRow(s, card, "Handling", -130.0f, stats[v][1]);
        statRow(s, card, "Armour", -170.0f, stats[v][2]);
        card.setActive(false);
        show.speedshow.push_back(&card);
    }

    // Browse: the arrows beside the turntable, and a swipe across it.
    auto& swipeGo = s.create("TurntableSwipe", &top);
    // The area spans x -220 to 340. The arrows end at -260 and begin at 380, so 40 units stay free
    // on either side and a tap on an arrow doesn't start a swipe.
    layout(swipeGo, {0.5f, 0.5f}, {60.0f, 0.0f}, {560.0f, 440.0f});
    auto& stick = swipeGo.addComponent<kb::VirtualJoystick>();
    stick.joystickName = "Turntable_Swipe";
    // Drawn so faintly that only the touch area is left.
    swipeGo.addComponent<kb::CanvasGroup>().setAlpha(0.02f);
    // The swipe script already has its gameplay from buildShowroomScene; with the stick it has
    // both ends.
    swipe.swipe = &stick;
    show.back = &button(s, "BackArrow", top, {0.5f, 0.5f}, {-300.0f, 0.0f}, {80.0f, 110.0f}, "<", palette::blue, 48);
    show.back->bind(show, "backteam", &gameplay::backteam);
    show.next = &button(s, "NextArrow", top, {0.5f, 0.5f}, {420.0f, 0.0f}, {80.0f, 110.0f}, ">", palette::blue, 48);
    show.next->bind(show, "nextteam", &gameplay::nextteam);

    // The price and the way to unlock, bottom left.
    auto& prices =
        box(s, "PricePanel", top, {0.0f, 0.0f}, {250.0f, 165.0f}, {450.0f, 200.0f}, palette::panel).gameObject();
    textAt(s, "PriceCaption", prices, {0.0f, 1.0f}, {80.0f, -34.0f}, {130.0f, 40.0f}, "PRICE", 20, palette::mist,
        kb::TextAnchor::MiddleLeft);
    show.carprice = &textAt(s, "CarPrice", prices, {0.0f, 1.0f}, {250.0f, -34.0f}, {230.0f, 50.0f}, "FREE", 38,
        palette::gold, kb::TextAnchor::MiddleLeft);
    show.unlocktext =
        &textAt(s, "UnlockText", prices, {0.5f, 0.0f}, {0.0f, 96.0f}, {420.0f, 50.0f}, "", 18, palette::mist);
    button(s, "UnlockButton", prices, {0.5f, 0.0f}, {0.0f, 36.0f}, {300.0f, 48.0f}, "Unlock with a video",
        palette::green, 20)
        .bind(show, "Unlock", &gameplay::Unlock);
    // The caption, price, note and unlock button are all children of this panel, so switching it
    // shows or hides them together.
    show.prices = &prices;

    // Buy or play, bottom right.
    show.buy =
        &button(s, "BuyButton", top, {1.0f, 0.0f}, {-200.0f, 110.0f}, {300.0f, 96.0f}, "BUY", palette::green, 40);
    show.buy->bind(show, "bikeselect", &gameplay::bikeselect);
    // Play has exactly Buy's place and size, so the two are alternatives and must not be shown
    // together.
    show.play =
        &button(s, "PlayButton", top, {1.0f, 0.0f}, {-200.0f, 110.0f}, {300.0f, 96.0f}, "PLAY", palette::gold, 44);
    show.play->bind(show, "playlevel", &gameplay::playlevel);

    // Watch a video for the car.
    auto unlock = dialog(s, "UnlockPanel", top, {620.0f, 340.0f}, "Unlock with a video",
        "Watch a short video and drive this car today.");
    // Calls the same method as the Watch button of the not-enough dialog, so a change to
    // watchVideo affects both ways in.
    button(s, "UnlockWatch", unlock.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {220.0f, 70.0f}, "Watch", palette::green)
        .bind(show, "watchVideo", &gameplay::watchVideo);
    button(s, "UnlockNo", unlock.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {220.0f, 70.0f}, "No thanks", palette::blue)
        .bind(show, "Notwatch", &gameplay::Notwatch);
    unlock.root.traced = true;
    show.unlockpanel = &unlock.root;

    auto tip = dialog(s, "ShowroomHint", top, {640.0f, 340.0f}, "Your patrol vehicles",
        "Swipe across the turntable or tap the arrows to see every vehicle. Buy cars with the score you earn.");
    button(s, "ShowroomHintOk", tip.panel, {0.5f, 0.0f}, {0.0f, 60.0f}, {220.0f, 70.0f}, "Got it")
        .bind(show, "hidethis", &gameplay::hidethis);
    // Starts closed, with OnBoard as the reference for opening it.
    tip.root.setActive(false);
    tip.root.traced = true;
    show.OnBoard = &tip.root;
}

// Gives each popup a canvas of its own, so that it lies over the selection screen at order 0 and
// can be switched whole. The fields hold the canvases, not the dialogs inside them.
void buildPopups(Scene& s, gameplay& show)
{
    auto& buy = canvas(s, "BuyCarCanvas", 20);
    auto b = dialog(
        s, "BuyCarDialog", buy.gameObject(), {620.0f, 340.0f}, "Buy this car?", "The price is taken from your score.");
    button(s, "BuyYes", b.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {220.0f, 70.0f}, "Buy", palette::green)
        .bind(show, "BUYCAR", &gameplay::BUYCAR);
    button(s, "BuyNo", b.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {220.0f, 70.0f}, "Cancel", palette::blue)
        .bind(show, "DNTBUYCAR", &gameplay::DNTBUYCAR);
    show.buycar = &buy;

    // One order above the buy question, so it covers that dialog if both are on.
    auto& poor = canvas(s, "NotEnoughCanvas", 21);
    auto n = dialog(s, "NotEnoughDialog", poor.gameObject(), {640.0f, 360.0f}, "Not enough score",
        "Win more missions to earn score, or watch a short video to unlock this car now.");
    button(s, "NotEnoughWatch", n.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {240.0f, 70.0f}, "Watch video", palette::green)
        .bind(show, "watchVideo", &gameplay::watchVideo);
    button(s, "NotEnoughOk", n.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {220.0f, 70.0f}, "OK", palette::blue)
        .bind(show, "OK", &gameplay::OK);
    show.notEnoughscr = &poor;

    // The highest order of the three, because a video can be asked for from the not-enough dialog
    // as well as from the unlock panel, and this message must be readable over either.
    auto& none = canvas(s, "NoVideoCanvas", 22);
    auto v = dialog(s, "NoVideoDialog", none.gameObject(), {600.0f, 320.0f}, "No video right now",
        "There is no video to watch at the moment. Please try again later.");
    button(s, "NoVideoOk", v.panel, {0.5f, 0.0f}, {0.0f, 60.0f}, {220.0f, 70.0f}, "OK", palette::blue)
        .bind(show, "popupok", &gameplay::popupok);
    show.popup = &none;
}

} // namespace

// The two scripts are made before anything else, because the builders fill their fields and bind
// buttons to their methods. The builders run last and pass nothing to each other except through
// the gameplay script.
void buildShowroomScene(Scene& scene)
{
    auto& root = scene.create("Showroom");
    auto& show = root.addComponent<gameplay>();
    auto& swipe = root.addComponent<TurntableSwipe>();
    swipe.showroom = &show;
    auto& clickSource = root.addComponent<kb::AudioSource>();
    // Keeps the source silent when the scene loads. No clip is set on it; the click goes to
    // gameplay's sound_touch.
    clickSource.playOnAwake = false;
    clickSource.kind = kb::AudioKind::Ui;
    show.sound_touch = kb::AudioClips::of(scene.engine()).load("click");
    scene.create("BannerHolder").addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;

    buildStage(scene, show);
    buildScreen(scene, show, swipe);
    buildPopups(scene, show);
}

} // namespace kelbrook
