#pragma once
// Frame time. The headless clock feeds a fixed frame time, so a run is the
// same frame for frame; the window feeds the measured one.

namespace kb {

struct Time {
    float timeScale = 1.0f; // 0 pauses game time, physics and scaled waits
    float deltaTime = 0.0f; // scaled seconds of this frame
    float unscaledDeltaTime = 0.0f;
    double time = 0.0; // scaled seconds since the engine started
    double unscaledTime = 0.0;
    int frameCount = 0;           // frames stepped so far, this one included
    float fixedDeltaTime = 0.02f; // the physics step (50 Hz)
};

} // namespace kb
