#pragma once
// PoliceLights: the patrol vehicle's flashing red and blue lamps and its
// siren, with the siren on/off buttons. carlights: the same lamps without
// sound, for other vehicles.
//
// The lamps run a cycle of twelve phases, `time` phases per second (0.05 s
// each with the default 20): red, dark, red, dark, blue, dark, blue, dark,
// then four dark phases. While activeLight is false every lamp is off, the
// phase holds, and (PoliceLights) the siren is muted, with a fresh clip
// picked once per switch-off.

#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Render.hpp"

#include <cstdint>
#include <vector>

class GameManager;

namespace kelbrook {

// The light cycle both scripts share.
class FlashingLamps {
public:
    // One frame: off when not active; otherwise the phase advances as the
    // timer reaches 0 and the lamps show the phase. True when active.
    bool step(bool active, float rate, float dt, kb::Refs<kb::Light>& red, kb::Refs<kb::Light>& blue);
    // The lamps as the phase shows them.
    void show(kb::Refs<kb::Light>& red, kb::Refs<kb::Light>& blue) const;
    float timer() const { return timer_; }
    std::int32_t phase() const { return lightNum_; }

private:
    float timer_ = 0.0f;
    std::int32_t lightNum_ = 0;
};

} // namespace kelbrook

class PoliceLights : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> soundbtnon; // the siren-on button
    kb::Ref<kb::GameObject> soundbtnof; // the siren-off button
    bool activeLight = true;
    float time = 20.0f; // phases per second
    kb::Ref<kb::AudioSource> policeAudioSource;
    std::vector<kb::Clip> policeAudioClips;
    kb::Refs<kb::Light> RedLights;
    kb::Refs<kb::Light> BlueLights;

    void awake() override;
    void update() override;

    // The siren buttons.
    void soundrountingon();
    void soundrountingof();

    float timer() const { return lamps_.timer(); }
    std::int32_t lightNum() const { return lamps_.phase(); }

private:
    void pickClip();
    kelbrook::FlashingLamps lamps_;
};

class carlights : public kb::Component {
public:
    bool activeLight = true;
    kb::Refs<kb::Light> RedLights;
    kb::Refs<kb::Light> BlueLights;
    float time = 20.0f;

    void update() override;

    float timer() const { return lamps_.timer(); }
    std::int32_t lightNum() const { return lamps_.phase(); }

private:
    kelbrook::FlashingLamps lamps_;
};
