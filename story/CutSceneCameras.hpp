#pragma once
// The little scripts that move the cut-scene cameras. Each acts every frame
// while its object is shown and the script is enabled: most glide along
// their own axes at a few units per second of game time while turning to
// keep Target in view; cameLooking spins in place by a fixed amount per
// frame. The orbit (Cameraaa) and bikeLook have their own headers.

#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

// Two moves along the object's own axes (units per second, applied in
// order), then a look at Target when `looks`.
class DriftingCamera : public kb::Component {
public:
    kb::Ref<kb::Transform> Target;

    void update() override;

    const glm::vec3& firstMove() const { return first_; }
    const glm::vec3& secondMove() const { return second_; }
    bool looks() const { return looks_; }

protected:
    // The object's own axes.
    static constexpr glm::vec3 none{0.0f, 0.0f, 0.0f};
    static constexpr glm::vec3 forward{0.0f, 0.0f, 1.0f};
    static constexpr glm::vec3 back{0.0f, 0.0f, -1.0f};
    static constexpr glm::vec3 up{0.0f, 1.0f, 0.0f};
    static constexpr glm::vec3 down{0.0f, -1.0f, 0.0f};
    static constexpr glm::vec3 left{-1.0f, 0.0f, 0.0f};

    DriftingCamera(glm::vec3 first, glm::vec3 second, bool looks)
        : first_(first)
        , second_(second)
        , looks_(looks)
    {
    }

private:
    glm::vec3 first_, second_;
    bool looks_;
    bool warned_ = false;
};

// Only keeps looking at its target.
class L2C2 : public DriftingCamera {
public:
    L2C2()
        : DriftingCamera(none, none, true)
    {
    }
};
class L32 : public DriftingCamera {
public:
    L32()
        : DriftingCamera(back * 1.0f, none, true)
    {
    }
};
// Pulls back and rises; switched on at a chosen moment (levels 6, 11 and
// the last arrival of level 4).
class L3CUt : public DriftingCamera {
public:
    L3CUt()
        : DriftingCamera(back * 0.2f, up * 1.0f, true)
    {
    }
};
class LookTrafic : public DriftingCamera {
public:
    LookTrafic()
        : DriftingCamera(forward * 0.2f, none, true)
    {
    }
};
class Lookup : public DriftingCamera {
public:
    Lookup()
        : DriftingCamera(down * 0.2f, none, true)
    {
    }
};
class OtherCame : public DriftingCamera {
public:
    OtherCame()
        : DriftingCamera(forward * 0.3f, up * 0.5f, true)
    {
    }
};
class FawordCame : public DriftingCamera {
public:
    FawordCame()
        : DriftingCamera(forward * 10.0f, up * 5.0f, true)
    {
    }
};
class cutScene : public DriftingCamera {
public:
    cutScene()
        : DriftingCamera(left * 1.0f, up * 1.0f, true)
    {
    }
};
// Flies straight ahead, keeping its orientation.
class NewCameScript : public DriftingCamera {
public:
    NewCameScript()
        : DriftingCamera(forward * 2.0f, none, false)
    {
    }
};

// Spins about the vertical by 0.2 degrees every frame (so faster at higher
// frame rates, and on while the game is paused).
class cameLooking : public kb::Component {
public:
    static constexpr float kDegreesPerFrame = 0.2f;
    void update() override;
};
