#pragma once
// Plays the clip "asma_cut" on its own object's audio source when the
// object starts (whether it loops is the source's setting).

#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"

class LooaAudio : public kb::Component {
public:
    kb::Ref<kb::AudioSource> TrainAudio;

    void start() override;
};
