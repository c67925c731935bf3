#pragma once
// The inspector's single spoken lines: the dialogue box comes up with the
// text, and the line's clip plays once at 0.8 on the dialogue's own source;
// and the pose he takes to speak them.

#include "actors/JoystickEvent.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/render/Animator.hpp"
#include "story/DiscussionManagr.hpp"

#include <cstddef>

namespace kelbrook {

inline void sayLine(GameManager& gm, int clip, const char* text)
{
    gm.DialogBox->setActive(true);
    gm.DM->gameObject().component<kb::AudioSource>().playOneShot(
        gm.DM->othersound.at(static_cast<std::size_t>(clip)), 0.8f);
    gm.dialog_Text->text = text;
}

// He stops walking or sitting and turns to talk.
inline void turnToTalk(GameManager& gm)
{
    gm.player->component<JoystickEvent>().anim->setBool("Idel", false);
    auto& anim = gm.player->component<kb::Animator>();
    anim.setBool("walk", false);
    anim.setBool("sit", false);
    anim.setBool("talk", true);
}

} // namespace kelbrook
