/*
 * Drifts its object a little each frame and turns it afterwards, so that the aim is taken from the
 * new position.
 */
#include "story/bikeLook.hpp"

#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "story/CameraMotion.hpp"

void bikeLook::start() { Target = &GM->Vehical[kelbrook::chosenVehicle()]->transform(); }

void bikeLook::update()
{
    const float dt = engine().time().deltaTime;
    // Scaled by dt: 0.2 units back per second at any frame rate.
    kelbrook::story::translateLocal(transform(), glm::vec3(0.0f, 0.0f, -0.2f) * dt);
    kelbrook::story::translateLocal(transform(), glm::vec3(0.0f, 0.3f, 0.0f) * dt);
    if (Target) kelbrook::story::lookAt(transform(), Target->position());
}
