#include "actors/PoliceLights.hpp"

#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"

#include <algorithm>

namespace {
void setAll(kb::Refs<kb::Light>& lamps, bool on)
{
    for (int i = 0; i < lamps.length(); ++i) lamps[i]->setEnabled(on);
}
} // namespace

bool kelbrook::FlashingLamps::step(
    bool active, float rate, float dt, kb::Refs<kb::Light>& red, kb::Refs<kb::Light>& blue)
{
    if (!active) {
        setAll(red, false);
        setAll(blue, false);
        return false;
    }
    // Towards 0, never past it, so the phase always advances.
    timer_ = std::max(0.0f, timer_ - rate * dt);
    if (timer_ == 0.0f) {
        timer_ = 1.0f;
        lightNum_ = lightNum_ >= 12 ? 1 : lightNum_ + 1;
    }
    return true;
}

void kelbrook::FlashingLamps::show(kb::Refs<kb::Light>& red, kb::Refs<kb::Light>& blue) const
{
    switch (lightNum_) {
    case 1:
    case 3:
        setAll(red, true);
        setAll(blue, false);
        break;
    case 5:
    case 7:
        setAll(blue, true);
        setAll(red, false);
        break;
    case 2:
    case 4:
    case 6:
    case 8:
        setAll(red, false);
        setAll(blue, false);
        break;
    default: break; // 9 to 12: as they are (dark)
    }
}

void PoliceLights::awake()
{
    if (policeAudioClips.empty()) return;
    pickClip();
    policeAudioSource->play();
}

void PoliceLights::pickClip()
{
    // Needs at least one clip to pick from; both callers check for an empty list first.
    policeAudioSource->setClip(policeAudioClips[kb::Random::of(engine()).pick(policeAudioClips.size())]);
}

void PoliceLights::update()
{
    if (!activeLight) {
        // Switch-off: muted once, with a fresh clip for the next time.
        if (policeAudioSource && !policeAudioSource->mute) {
            if (!policeAudioClips.empty()) pickClip();
            policeAudioSource->mute = true;
        }
    }
    if (!lamps_.step(activeLight, time, engine().time().deltaTime, RedLights, BlueLights)) return;
    // Keep-alive, while the siren's source is on (getting out switches it off).
    if (policeAudioSource && policeAudioSource->isActiveAndEnabled()) {
        policeAudioSource->mute = false;
        if (!policeAudioSource->isPlaying()) policeAudioSource->play();
    }
    lamps_.show(RedLights, BlueLights);
}

void carlights::update()
{
    if (!lamps_.step(activeLight, time, engine().time().deltaTime, RedLights, BlueLights)) return;
    lamps_.show(RedLights, BlueLights);
}

void PoliceLights::soundrountingon()
{
    // The siren and the lamps of the vehicle he is in, on until he switches
    // them off.
    soundbtnof->setActive(true);
    soundbtnon->setActive(false);
    activeLight = true;
    auto& siren = gameObject().component<kb::AudioSource>();
    siren.setEnabled(true);
    siren.mute = false;
    engine().log().info("one");
}

void PoliceLights::soundrountingof()
{
    // Off stays off: the every-frame step mutes the siren and darkens the lamps.
    activeLight = false;
    soundbtnof->setActive(false);
    soundbtnon->setActive(true);
}
