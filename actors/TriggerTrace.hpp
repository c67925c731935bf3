#pragma once
// The trace line of a tagged contact that a script acted on:
// "trigger <object> <tag>", the object whose script consumed it and the tag
// it had when touched.

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"

#include <string>

namespace kelbrook {

inline void traceTrigger(kb::Component& by, const kb::GameObject& touched)
{
    by.engine().trace("trigger", by.gameObject().name() + " " + touched.tag());
}

} // namespace kelbrook
