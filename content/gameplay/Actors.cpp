// The gameplay scene's actors: the scripts on the inspector, the patrol
// vehicles, the offenders and the walkers, with the places they head for in
// each level, the patrol vehicles' lamps and sirens and the siren buttons.
//
// Everything here is placed by a small set of anchors (ActorPlaces below),
// so that it moves with the places of the city.

#include "content/gameplay/GameplayScene.hpp"
#include "content/SceneParts.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/OtherVehicalManager.hpp"
#include "actors/Player.hpp"
#include "actors/PoliceLights.hpp"
#include "actors/VehicalPlayer.hpp"
#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/vec3.hpp>

#include <string>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

constexpr int kLevels = 12;

// The trace line "dialog <text>" whenever the dialogue box's text changes,
// whoever wrote it (a spoken line, a talk's next line).
class DialogTrace : public kb::Component {
public:
    kb::Ref<kb::Text> text;
    void lateUpdate() override
    {
        if (!text || text->text == last_) return;
        last_ = text->text;
        if (!last_.empty()) engine().trace("dialog", last_);
    }

private:
    std::string last_;
};

// One destination per level for a walker, each `ahead` of where it stands.
void destinations(Scene& s, GameObject& parent, walkingPlayer& walker, glm::vec3 ahead)
{
    auto& list = node(s, walker.gameObject().name() + "Destinations", &parent);
    const glm::vec3 from = walker.gameObject().transform().position();
    for (int l = 0; l < kLevels; ++l)
        walker.assignedDesti.push_back(&node(s, "Level" + std::to_string(l), &list, from + ahead));
}

// Two lamps on the roof, red and blue.
void lamps(Scene& s, GameObject& vehicle, PoliceLights& lights, float roof)
{
    auto lamp = [&](const char* name, float x, kb::Color c) -> kb::Light& {
        auto& go = node(s, vehicle.name() + name, &vehicle, {x, roof, 0.0f});
        shape(go, kb::Shape::Kind::Sphere, {0.25f, 0.25f, 0.25f}, c);
        auto& light = go.addComponent<kb::Light>();
        light.color = c;
        light.range = 6.0f;
        light.setEnabled(false);
        return light;
    };
    lights.RedLights.push_back(&lamp("RedLamp", -0.3f, {1.0f, 0.1f, 0.1f, 1.0f}));
    lights.BlueLights.push_back(&lamp("BlueLamp", 0.3f, {0.1f, 0.3f, 1.0f, 1.0f}));
}

// The siren buttons, on the car's and on the bike's controls: each press
// goes to the chosen vehicle's lights.
void sirenButtons(Scene& s, GameManager& gm)
{
    kb::Ref<GameManager> ref(&gm);
    auto lights = [ref]() -> PoliceLights& { return ref->chosenVehicle().component<PoliceLights>(); };
    for (kb::Canvas* canvas : {gm.RccCanvs.get(), gm.bikeCanvas.get()}) {
        auto make = [&](const char* name, const char* label, float y) -> GameObject& {
            auto& go =
                s.create(std::string(name) + (canvas == gm.RccCanvs.get() ? "Car" : "Bike"), &canvas->gameObject());
            auto& rt = go.addComponent<kb::RectTransform>();
            rt.anchorMin = rt.anchorMax = {0.0f, 1.0f};
            rt.setSizeDelta({140.0f, 52.0f});
            rt.setAnchoredPosition({90.0f, y});
            go.addComponent<kb::Image>().color = {0.2f, 0.35f, 0.95f, 1.0f};
            auto& text = s.create(go.name() + "Label", &go);
            text.addComponent<kb::RectTransform>().stretch();
            auto& t = text.addComponent<kb::Text>();
            t.text = label;
            t.fontSize = 20;
            t.alignment = kb::TextAnchor::MiddleCenter;
            t.raycastTarget = false;
            go.traced = true;
            return go;
        };
        GameObject& on = make("SirenOn", "Siren on", -120.0f);
        GameObject& off = make("SirenOff", "Siren off", -120.0f);
        on.addComponent<kb::Button>().bind("PoliceLights.soundrountingon", [lights] { lights().soundrountingon(); });
        off.addComponent<kb::Button>().bind("PoliceLights.soundrountingof", [lights] { lights().soundrountingof(); });
        on.setActive(false); // the siren sounds from the start
        for (int v = 0; v < gm.Vehical.length(); ++v) {
            auto& pl = gm.Vehical[v]->component<PoliceLights>();
            if ((v == 0) == (canvas == gm.bikeCanvas.get())) {
                pl.soundbtnon = &on;
                pl.soundbtnof = &off;
            }
        }
    }
}

kb::Sequence seatTaken(kb::Ref<GameManager> gm)
{
    co_await kb::waitSeconds(1.2f);
    gm->playrActive();
}

} // namespace

void buildActors(Scene& s, GameManager& gm)
{
    auto& places = node(s, "ActorPlaces");

    // The driving camera starts on the inspector, as changCameP points it
    // (levels 5 and 11 are walked first without pointing it anywhere).
    auto& view = gm.mainCam->component<VehicleCamera>();
    view.target = &gm.player->transform();
    view.distance = 3.25f;
    view.height = 1.76f;
    view.Angle = 23.0f;

    auto& player = gm.player->addComponent<Player>();
    player.GM = &gm;
    player.sitPostion = &node(s, "ChiefChair", &places, {36.0f, 1.0f, 4.0f}, 180.0f);

    auto& clips = kb::AudioClips::of(s.engine());
    for (int v = 0; v < gm.Vehical.length(); ++v) {
        GameObject& vehicle = *gm.Vehical[v];
        vehicle.addComponent<VehicalPlayer>().GM = &gm;
        auto& lights = vehicle.component<PoliceLights>();
        lights.GM = &gm;
        lights.policeAudioSource = &vehicle.component<kb::AudioSource>();
        lights.policeAudioClips = {clips.load("siren"), clips.load("siren2")};
        if (lights.RedLights.length() == 0) lamps(s, vehicle, lights, v == 0 ? 0.8f : 0.9f); // no light bar of its own
    }

    // Every walker heads somewhere in every level.
    auto& routes = node(s, "Routes", &places);
    for (int i = 0; i < gm.EnemyVehical.length(); ++i) {
        GameObject& car = *gm.EnemyVehical[i];
        destinations(s, routes, car.component<walkingPlayer>(), {0.0f, 0.0f, 80.0f});
        auto& manager = car.addComponent<OtherVehicalManager>();
        manager.GM = &gm;
        auto& starts = node(s, car.name() + "Starts", &routes);
        for (int l = 0; l < kLevels; ++l) {
            auto& at = node(s, "Level" + std::to_string(l), &starts, car.transform().position());
            at.transform().setRotation(car.transform().rotation());
            manager.Postions.push_back(&at);
        }
    }
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i)
        destinations(s, routes, gm.EnemyVehicallvl12[i]->component<walkingPlayer>(), {0.0f, 0.0f, 80.0f});
    destinations(s, routes, gm.Vehiclelvl12->component<walkingPlayer>(), {0.0f, 0.0f, 120.0f});
    for (int i = 0; i < gm.enemyPlayer.length(); ++i)
        destinations(s, routes, gm.enemyPlayer[i]->component<walkingPlayer>(), {0.0f, 0.0f, -20.0f});

    buildLevelPlaces(s, gm);

    gm.sitbutton->component<kb::Button>().bind(player, "Sit", &Player::Sit);
    gm.gameObject().addComponent<DialogTrace>().text = gm.dialog_Text;
    // The HUD's buttons are traced when they are shown or hidden.
    for (GameObject* b : {gm.sitCarbtn.get(), gm.sitbikebtn.get(), gm.LeavCarbtn.get(), gm.Leavbikebtn.get(),
             gm.sitbutton.get(), gm.chalanbutton.get(), gm.clearTraficbtn.get(), gm.JoyStickSpedbtn.get(),
             gm.JoyStickSpedbtnOff.get(), gm.hornon.get(), gm.hornoff.get(), gm.pausebutton.get(), gm.Infobutton.get(),
             gm.TimerBar.get(), gm.ScoreBar.get(), gm.map.get(), gm.joystick.get()})
        b->traced = true;
    sirenButtons(s, gm);

    // The get-in buttons board; in level 0 taking the seat is the win, so
    // once the inspector sits (the fade has hidden the cut) playrActive
    // hands the level over.
    kb::Ref<GameManager> ref(&gm);
    for (GameObject* b : {gm.sitCarbtn.get(), gm.sitbikebtn.get()})
        b->component<kb::Button>().bind("GameManager.sitOnCar", [ref] {
            ref->sitOnCar();
            if (ref->Level == 0) ref->startSequence("SeatTaken", seatTaken(ref));
        });
}

} // namespace kelbrook
