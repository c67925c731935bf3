#pragma once
// Cues: the short word and sound that answer the player when something he
// did counts: a vehicle parked at its mark, a ticket written, a level won or
// lost. The word shows in a band at the top of the view for a moment (on
// real time, so a win's freeze doesn't keep it up) and the sound plays once.
// The band is on a canvas of its own, so it stays up when the HUD goes.

#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <string>

class Cues : public kb::Component {
public:
    enum class Kind { Parked, Ticket, Won, Failed };

    kb::Ref<kb::GameObject> band; // shown while a cue is up
    kb::Ref<kb::Text> text;       // its word
    kb::Ref<kb::AudioSource> source;
    kb::Clip parked, ticket, won, failed;
    float showFor = 2.5f; // seconds of real time

    // The word the band shows for a cue.
    static const char* words(Kind kind);

    void show(Kind kind);
    void update() override;

private:
    double until_ = -1.0;
};
