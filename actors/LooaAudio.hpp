#pragma once
// Plays the clip "asma_cut" on its own object's audio source when the
// object starts (whether it loops is the source's setting).

#include "platform/Audio.hpp"
#include "platform/GameObject.hpp"

class LooaAudio : public kb::Component {
public:
    kb::Ref<kb::AudioSource> TrainAudio;

    void start() override;
};

