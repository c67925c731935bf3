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
    // Keep-alive.
    if (policeAudioSource) {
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
    soundbtnof->setActive(true);
    soundbtnon->setActive(false);
    if (kelbrook::ridingTheBike())
        gameObject().component<kb::AudioSource>().mute = false;
    else if (kelbrook::chosenVehicle() == 1)
        GM->Vehical[1]->component<kb::AudioSource>().setEnabled(true);
    else
        GM->Vehical[2]->component<kb::AudioSource>().setEnabled(true);
    engine().log().info("one");
}

void PoliceLights::soundrountingof()
{
    if (kelbrook::ridingTheBike())
        gameObject().component<kb::AudioSource>().mute = true;
    else if (kelbrook::chosenVehicle() == 1)
        GM->Vehical[1]->component<kb::AudioSource>().setEnabled(false);
    else
        GM->Vehical[2]->component<kb::AudioSource>().setEnabled(false);
    soundbtnof->setActive(false);
    soundbtnon->setActive(true);
}
