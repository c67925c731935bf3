/*
 * Puts a cue's word and sound out at once and leaves a single deadline, at which the per-frame
 * update hides the band.
 */
#include "mission/Cues.hpp"

#include "platform/core/Engine.hpp"

const char* Cues::words(Kind kind)
{
    switch (kind) {
    case Kind::Parked: return "Parked";
    case Kind::Ticket: return "Ticket issued";
    case Kind::Won: return "Mission complete";
    case Kind::Failed: return "Mission failed";
    }
    return "";
}

void Cues::show(Kind kind)
{
    if (text) text->text = words(kind);
    if (band) band->setActive(true);
    // A later cue overwrites this deadline: with 2.5 s, cues at 10 s and 11 s hide the band at
    // 13.5 s.
    until_ = engine().time().unscaledTime + showFor;
    const kb::Clip* clip = nullptr;
    switch (kind) {
    case Kind::Parked: clip = &parked; break;
    case Kind::Ticket: clip = &ticket; break;
    case Kind::Won: clip = &won; break;
    case Kind::Failed: clip = &failed; break;
    }
    if (source && clip && *clip && source->isActiveAndEnabled()) source->playOneShot(*clip, 1.0f);
}

void Cues::update()
{
    // A negative deadline means no cue is pending, so an expired cue hides the band just once.
    if (until_ < 0.0 || engine().time().unscaledTime < until_) return;
    until_ = -1.0;
    if (band) band->setActive(false);
}
