// GameManager: the screen fade every transition hides behind, and the one-shot
// sound cue of the typed captions.

#include "mission/GameManager.hpp"

#include "platform/core/Engine.hpp"

namespace {
// The canvas group on the fade image's object, looked up at each step: the
// sequence holds no reference across its waits.
kb::CanvasGroup& fadeGroup(const kb::Ref<kb::Image>& image) { return image->gameObject().component<kb::CanvasGroup>(); }
} // namespace

void GameManager::ImageFade() { startSequence("CutSceneStarted", CutSceneStarted()); }

kb::Sequence GameManager::CutSceneStarted()
{
    co_await kb::nextFrame();
    imageFade->gameObject().setActive(true);
    imageFade->setEnabled(true);
    fadeGroup(imageFade).setAlpha(0);
    while (fadeGroup(imageFade).alpha() < 1) {
        fadeGroup(imageFade).setAlpha(fadeGroup(imageFade).alpha() + 2 * engine().time().deltaTime);
        co_await kb::waitSeconds(0.01f);
    }
    startSequence("ImageUnFade", ImageUnFade());
}

kb::Sequence GameManager::ImageUnFade()
{
    co_await kb::waitSeconds(1.0f);
    fadeGroup(imageFade).setAlpha(1);
    while (fadeGroup(imageFade).alpha() > 0) {
        fadeGroup(imageFade).setAlpha(fadeGroup(imageFade).alpha() - 4 * engine().time().deltaTime);
        co_await kb::waitSeconds(0.01f);
    }
    imageFade->setEnabled(false);
    imageFade->gameObject().setActive(false);
}

void GameManager::playAudio()
{
    AudioPlayer->setActive(true);
    AudioPlayer->component<kb::AudioSource>().playOneShot(Clip, 1.0f);
}
