#include "platform/World.hpp"

#include "platform/bullet/BulletPhysics.hpp"
#include "platform/core/Engine.hpp"
#include "platform/recast/RecastNavigation.hpp"

#include <memory>

namespace kb {

void installWorld(Engine& engine)
{
    // Physics first: after the scripts it shows the bodies' poses, then the
    // crowd moves the agents, whose kinematic bodies follow at the next step.
    if (!engine.system<Physics>()) engine.addSystem(std::make_unique<BulletPhysics>(engine));
    if (!engine.system<Navigation>()) engine.addSystem(std::make_unique<RecastNavigation>(engine));
}

} // namespace kb
