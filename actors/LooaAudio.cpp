/*
 * Loads a clip into its object's audio source, then starts it.
 */
#include "actors/LooaAudio.hpp"

void LooaAudio::start()
{
    TrainAudio = &gameObject().component<kb::AudioSource>();
    TrainAudio->setClip(kb::AudioClips::of(engine()).load("asma_cut"));
    TrainAudio->play();
}
