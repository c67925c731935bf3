// The talks' part of the gameplay scene: the dialogue controller on the
// GameManager's object with every talk's voices, the dialogue box's Next
// button, the talk camera that frames the speakers, and the people and
// anchors the talks and the level-scripted sequences act on.
//
// The dialogue controller shares the GameManager's object, and with it the
// audio source: each press of Next stops the voice before it, so tapping
// through a talk never lets two speakers talk over each other.

#include "content/gameplay/GameplayScene.hpp"
#include "content/SceneParts.hpp"

#include "actors/OtherVehicalManager.hpp"
#include "actors/walkingPlayer.hpp"
#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"
#include "story/DiscussionManagr.hpp"
#include "story/TalkStage.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

// The talk camera draws over the driving cameras and the later views of the
// level roots, under the cut-scene shots.
constexpr float kTalkCameraDepth = 4.0f;

std::vector<kb::Clip> voices(kb::AudioClips& clips, const std::string& list, int count)
{
    std::vector<kb::Clip> out;
    for (int i = 0; i < count; ++i) out.push_back(clips.load("voices/" + list + "_" + std::to_string(i)));
    return out;
}

void loadVoices(Scene& s, DiscussionManagr& dm)
{
    auto& clips = kb::AudioClips::of(s.engine());
    dm.Level0ound = voices(clips, "Level0ound", 6);
    dm.Level1ound = voices(clips, "Level1ound", 6);
    dm.Level2ound = voices(clips, "Level2ound", 5);
    dm.Level3ound = voices(clips, "Level3ound", 5);
    dm.Level4ound = voices(clips, "Level4ound", 5);
    dm.Level5ound = voices(clips, "Level5ound", 4);
    dm.Level6ound = voices(clips, "Level6ound", 6);
    dm.Level7ound = voices(clips, "Level7ound", 6);
    dm.Level8ound = voices(clips, "Level8ound", 4);
    dm.Level10Sound = voices(clips, "Level10Sound", 4);
    dm.othersound = voices(clips, "othersound", 9);
}

// The Next button at the right end of the dialogue box; the line keeps clear of it.
void nextButton(Scene& s, GameManager& gm, DiscussionManagr& dm)
{
    GameObject& box = *gm.DialogBox;
    // The box sits low, under the speakers the talk camera shows.
    box.component<kb::RectTransform>().setAnchoredPosition({0.0f, 105.0f});
    auto& textRect = gm.dialog_Text->gameObject().component<kb::RectTransform>();
    textRect.offsetMin = {24.0f, 8.0f};
    textRect.offsetMax = {-200.0f, -8.0f};

    auto& go = s.create("DialogNext", &box);
    auto& rt = go.addComponent<kb::RectTransform>();
    rt.anchorMin = rt.anchorMax = {1.0f, 0.5f};
    rt.setSizeDelta({150.0f, 60.0f});
    rt.setAnchoredPosition({-100.0f, 0.0f});
    go.addComponent<kb::Image>().color = {0.95f, 0.7f, 0.1f, 1.0f};
    auto& labelObj = s.create("DialogNextLabel", &go);
    labelObj.addComponent<kb::RectTransform>().stretch();
    auto& label = labelObj.addComponent<kb::Text>();
    label.text = "Next";
    label.fontSize = 22;
    label.alignment = kb::TextAnchor::MiddleCenter;
    label.raycastTarget = false;
    go.addComponent<kb::Button>().bind(dm, "DialogOK", &DiscussionManagr::DialogOK);
}

// A person of the talks, made of parts in the clothes that tell who it is.
GameObject& person(Scene& s, const std::string& name, GameObject* parent, glm::vec3 pos, prefabs::Outfit outfit)
{
    auto& go = node(s, name, parent, pos);
    go.addComponent<kb::Animator>();
    prefabs::buildPerson(s, go, outfit);
    return go;
}

// A child anchor of an object, made when the object has no child there yet.
GameObject& anchor(Scene& s, GameObject& parent, int index, const std::string& name, glm::vec3 local)
{
    while (parent.transform().childCount() <= index)
        node(s, parent.name() + "Anchor" + std::to_string(parent.transform().childCount()), &parent);
    auto& a = parent.child(index);
    if (a.name().find("Anchor") != std::string::npos) {
        a.setName(name);
        a.transform().setLocalPosition(local);
    }
    return a;
}

// The group that the leaving sequences of levels 8 and 10 show (the level
// root->1 once the cut scene has gone): it holds the people of the talk, and
// its look-around camera stays off so the talk camera, and after it the win
// view, are seen.
GameObject& talkGroup(GameManager& gm, int level)
{
    auto& root = *gm.levels[level];
    for (auto* t : root.transform().children())
        if (t->gameObject().name() == "View") {
            for (auto* c : t->children())
                if (auto* cam = c->gameObject().getComponent<kb::Camera>()) cam->setEnabled(false);
            return t->gameObject();
        }
    return root.transform().child(root.transform().childCount() - 1).gameObject();
}

// Who the inspector talks to in each level, for the talk camera.
void cast(Scene& s, GameManager& gm, TalkStage& stage, int level)
{
    stage.partner.resize(12);
    stage.secondPartner.resize(12);
    // Level 0: the citizen stands in the road beside his bike (its rider,
    // child 0, who rides off on it after the talk).
    if (level == 0) {
        auto& citizen = gm.EnemyVehical[0]->child(0);
        citizen.setActive(true);
        citizen.transform().setLocalPosition({-1.4f, 0.2f, 0.6f});
        stage.partner.slot(0) = &citizen;
    }
    stage.partner.slot(2) = gm.enemyPlayer[0]; // the driver without a seat belt
    stage.partner.slot(3) = gm.enemyPlayer[1]; // the speeding driver
    stage.partner.slot(5) = gm.enemyPlayer[3]; // the driver who ran the light
    stage.partner.slot(6) = gm.enemyPlayer[4]; // the jaywalker
    stage.partner.slot(10) = gm.Person1;
    stage.secondPartner.slot(10) = gm.Person2;
    stage.partner.slot(11) = gm.enemyPlayer[5]; // the driver of the car that fled

    // The chief in his chair behind the desk, levels 1 and 9.
    if (level == 1 || level == 9) {
        const auto& chair = city::place(city::PlaceId::ChiefRoom).inside;
        auto& chief = person(s, "Chief", nullptr, chair.position + glm::vec3(0.0f, 0.9f, 0.0f), prefabs::Outfit::Chief);
        chief.transform().setEulerAngles({0.0f, chair.heading, 0.0f});
        chief.component<kb::Animator>().setBool("sit", true);
        stage.partner.slot(static_cast<std::size_t>(level)) = &chief;
    }
    // The lost child of level 7 waits outside the police station (where, as
    // the inspector tells her father in level 8, he found her): her "kid"
    // volume, the vehicle's parked pose beside it and the place he gets out.
    if (level == 7) {
        const auto& station = city::place(city::PlaceId::PoliceStation);
        auto along = [](const city::Anchor& a, float ahead, float right) {
            const float h = glm::radians(a.heading);
            return a.position + glm::vec3(std::sin(h), 0.0f, std::cos(h)) * ahead +
                glm::vec3(std::cos(h), 0.0f, -std::sin(h)) * right;
        };
        auto put = [](GameObject& go, const glm::vec3& at, float heading) {
            go.transform().setPosition(at);
            go.transform().setEulerAngles({0.0f, heading, 0.0f});
        };
        if (auto* kid = findNamed(*gm.levels[7], "LostChild"))
            put(*kid, station.bay.position + glm::vec3(0.0f, 1.5f, 0.0f), station.bay.heading);
        if (auto* goal = findNamed(*gm.levels[7], "Objective"))
            put(goal->child(0), along(station.bay, 4.0f, 0.0f) + glm::vec3(0.0f, 0.8f, 0.0f), station.bay.heading);
        put(*gm.newLeave[0], along(station.kerb, 0.0f, 2.0f) + glm::vec3(0.0f, 1.0f, 0.0f), station.kerb.heading);
        if (auto* kid = findNamed(*gm.levels[7], "LostChildFigure")) {
            // Made of parts, in her pink dress, so that she turns and talks.
            if (auto* sh = kid->getComponent<kb::Shape>()) sh->setEnabled(false);
            if (!kid->getComponent<kb::Animator>()) kid->addComponent<kb::Animator>();
            prefabs::buildPerson(s, *kid, prefabs::Outfit::Child);
            stage.partner.slot(7) = kid;
            // She waits there from the start (the cut scene circles her),
            // not only once her volume's group is shown: the level root
            // holds her, after its groups.
            kid->transform().setParent(&gm.levels[7]->transform(), true);
        }
    }
    // Level 10: the crash the two drivers quarrel over, on the road beside
    // them, there from the start (the cut scene shows them by it).
    if (level == 10) {
        talkGroup(gm, 10);
        auto& crash = node(s, "Crash");
        const auto& bay = city::place(city::PlaceId::Market).bay;
        const float h = glm::radians(bay.heading);
        const glm::vec3 along{std::sin(h), 0.0f, std::cos(h)};
        const struct {
            const char* name;
            float ahead, yaw;
            prefabs::VehicleModel model;
            kb::Color paint;
        } cars[] = {{"CrashedCarA", -11.0f, 12.0f, prefabs::VehicleModel::Sedan, {0.75f, 0.15f, 0.12f, 1.0f}},
            {"CrashedCarB", -6.2f, -8.0f, prefabs::VehicleModel::Hatchback, {0.2f, 0.3f, 0.7f, 1.0f}}};
        for (const auto& c : cars) {
            auto& car = node(
                s, c.name, &crash, bay.position + along * c.ahead + glm::vec3(0.0f, 0.7f, 0.0f), bay.heading + c.yaw);
            prefabs::VehicleOptions o;
            o.ground = -0.7f;
            o.usualPaint = false;
            o.paint = c.paint;
            o.lamps = false;
            prefabs::buildVehicle(s, car, c.model, o);
            // Solid: the patrol vehicle stops at them, the inspector walks round.
            auto& body = car.addComponent<kb::BoxCollider>();
            body.size = prefabs::look(c.model).size;
            body.center = {0.0f, body.size.y * 0.5f + o.ground, 0.0f};
            car.layer = city::kPropLayer;
        }
    }
    // Level 8: her father waits at home (shown with the level root->1 when
    // the inspector gets out there).
    if (level == 8) {
        auto& home = talkGroup(gm, 8);
        auto& father = person(s, "Peter", &home, gm.newLeave[1]->transform().position() + glm::vec3(1.6f, -0.1f, 0),
            prefabs::Outfit::Father);
        stage.partner.slot(8) = &father;
    }
}

// What the closings and sequences reach for, where the scene has no such
// object yet.
void anchors(Scene& s, GameManager& gm)
{
    // Level 0: the citizen's bike rides off down the street.
    auto& bike = *gm.EnemyVehical[0];
    if (!bike.getComponent<kb::PathMover>()) {
        auto& path = bike.addComponent<kb::PathMover>();
        const glm::vec3 from = bike.transform().position();
        path.points = {from + glm::vec3(0, 0, 12.0f), from + glm::vec3(0, 0, 40.0f), from + glm::vec3(20.0f, 0, 60.0f)};
        path.speed = 6.0f;
        path.setEnabled(false);
    }
    // Level 2: where the inspector stands to talk to the driver.
    auto& spot = anchor(s, *gm.enemyPlayer[0], 0, "TalkSpot", {0.0f, 0.0f, 1.6f});
    spot.transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
}

// Level 11: the car that flees the accident is the offender the patrol
// vehicle's stop halts and parks beside (EnemyVehical[1]), so the talk
// opens beside the car the player chased. It takes the stand-in's place,
// start pose and destination.
void fleeingCar(Scene& s, GameManager& gm)
{
    GameObject& car = *gm.EnemyVehical[1];
    GameObject& standIn = *gm.Vehiclelvl12;
    car.transform().placeAt(standIn.transform());
    if (auto* manager = car.getComponent<OtherVehicalManager>(); manager && manager->Postions.length() > 11)
        manager->Postions[11]->transform().placeAt(standIn.transform());
    auto& from = standIn.component<walkingPlayer>().assignedDesti;
    if (from.length() > 11) car.component<walkingPlayer>().assignedDesti.slot(11) = from[11];
    standIn.setActive(false);
    gm.Vehiclelvl12 = &car;
    // Beside it: where the inspector stands (child 1) and the driver (child 2), facing each other.
    anchor(s, car, 1, "InspectorSpot", {-2.2f, 0.3f, 0.8f}).transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
    anchor(s, car, 2, "DriverSpot", {-2.2f, 0.3f, 2.6f}).transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
}

} // namespace

void buildTalks(Scene& scene, GameManager& gm)
{
    auto& dm = gm.gameObject().addComponent<DiscussionManagr>();
    dm.GM = &gm;
    loadVoices(scene, dm);
    gm.DM = &dm;
    nextButton(scene, gm, dm);

    auto& camera = node(scene, "TalkCamera");
    auto& cam = camera.addComponent<kb::Camera>();
    cam.depth = kTalkCameraDepth;
    cam.fieldOfView = 50.0f;
    auto& stage = camera.addComponent<TalkStage>();
    stage.GM = &gm;
    camera.setActive(false);
    dm.Camerasideview = &cam;

    const int level = levelToBuild(scene.engine());
    cast(scene, gm, stage, level);

    // The same framing from a talk's first line, before (or, in level 5,
    // instead of) the talk camera.
    auto& opening = node(scene, "TalkOpeningCamera");
    auto& openingCam = opening.addComponent<kb::Camera>();
    openingCam.depth = kTalkCameraDepth;
    openingCam.fieldOfView = cam.fieldOfView;
    auto& openingStage = opening.addComponent<TalkStage>();
    openingStage.GM = &gm;
    openingStage.partner = stage.partner;
    openingStage.secondPartner = stage.secondPartner;
    opening.setActive(false);
    auto& shows = gm.gameObject().addComponent<OpeningView>();
    shows.GM = &gm;
    shows.view = &opening;
    anchors(scene, gm);
    buildClearing(scene, gm, level);
    if (level == 11) fleeingCar(scene, gm);
    buildConvoyHandOver(scene, gm, level);
}

} // namespace kelbrook
