// GameManager: the level-scripted middle parts (the scene after leaving the
// vehicle, the conversations of levels 7, 8 and 10, the ticket, the traffic
// clearing of levels 6 and 11). They come with the level-scripted work; until
// then these operations only log that they are not there yet.

#include "mission/GameManager.hpp"

#include "actors/JoystickEvent.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Animator.hpp"

namespace {
void notYet(GameManager& gm, const char* op)
{
    gm.engine().log().warning(
        std::string("GameManager.") + op + ": the level-scripted sequences are not in this build yet");
}
} // namespace

void GameManager::clearTrafic() { notYet(*this, "clearTrafic"); }
void GameManager::makeChalan() { notYet(*this, "makeChalan"); }
void GameManager::anmation()
{
    auto& anim = *player->component<JoystickEvent>().anim;
    anim.setBool("Idel", true);
    anim.setBool("walk", false);
    anim.setBool("run", false);
}
void GameManager::playerHide() {}

#define KB_NOT_YET_SEQUENCE(Name)                                                                                      \
    kb::Sequence GameManager::Name()                                                                                   \
    {                                                                                                                  \
        notYet(*this, #Name);                                                                                          \
        co_return;                                                                                                     \
    }
KB_NOT_YET_SEQUENCE(wait)
KB_NOT_YET_SEQUENCE(waitToStart)
KB_NOT_YET_SEQUENCE(waitToStartlvl12)
KB_NOT_YET_SEQUENCE(waitStopClear)
KB_NOT_YET_SEQUENCE(waitStopClearlvl12)
KB_NOT_YET_SEQUENCE(waitL8)
KB_NOT_YET_SEQUENCE(waitL10)
KB_NOT_YET_SEQUENCE(InCutsceen)
#undef KB_NOT_YET_SEQUENCE
