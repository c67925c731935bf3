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
#include "actors/walkingPlayer.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

#include <string>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

constexpr int kLevels = 12;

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

} // namespace

void buildActors(Scene& s, GameManager& gm)
{
    auto& places = node(s, "ActorPlaces");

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
}

} // namespace kelbrook
