/*
 * Each frame turns the object about Target by speed times frame time; without a Target it warns
 * once and stays put.
 */
#include "story/Cameraaa.hpp"

#include "platform/core/Engine.hpp"
#include "story/CameraMotion.hpp"

void Cameraaa::update()
{
    if (!Target) {
        if (!warned_) engine().log().warning("Cameraaa on " + gameObject().path() + ": no Target");
        warned_ = true;
        return;
    }
    kelbrook::story::rotateAroundVertical(
        transform(), Target->position(), kDegreesPerSecond * engine().time().deltaTime);
}
