// Must not compile cleanly: a sequence made and dropped never runs.
#include "platform/core/Sequence.hpp"

kb::Sequence blink() { co_return; }

void startsNothing() { blink(); }
