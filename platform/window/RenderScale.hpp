#pragma once
// How much of the window's resolution the 3D view is drawn at (the UI is
// always drawn at full resolution over it). On a software renderer the
// frame's cost goes with the pixels shaded, so drawing the world at 0.75 of
// the width and height shades a little over half the pixels.
//
// Fixed (a setting of 60 to 100 percent), or automatic: the scale comes down
// a step when the frames of the last half second run over the budget (their
// median above 17.5 ms, 57 fps), never below the floor, and goes back up a
// step when they have run well under it (below 12 ms) for a second; a try
// at the next step up is made every few seconds while the frames sit at the
// budget (a display's refresh holds them there). After each change it waits
// before judging again, and a step up that took the frames over the budget
// makes it wait twice as long before it tries again: no back and forth. A
// step down that bought nothing (the frames no faster: they are not bound by
// the pixels, and a softer picture would gain nothing) is taken back, and no
// step down is tried for a while, again twice as long each time.
//
//   RenderScale scale;          // automatic
//   scale.frame(ms);            // once a frame, in milliseconds
//   float s = scale.scale();    // for the next frame's 3D view

#include <vector>

namespace kb::window {

class RenderScale {
public:
    static constexpr float kFloor = 0.6f;
    static constexpr float kStep = 0.1f;
    static constexpr double kBudgetMs = 17.5; // above it, a step down
    static constexpr double kRoomyMs = 12.0;  // below it, a step up
    static constexpr int kJudgeFrames = 30;   // the frames judged at a time
    static constexpr int kSettleFrames = 45;  // after a change, not judged
    static constexpr int kProbeFrames = 300;  // at the budget, a try up after this many
    static constexpr double kGain = 0.95;     // a step down must bring the median below this share

    // 0: automatic; else a percent, clamped to 60..100, held fixed.
    void setPercent(int percent);
    bool automatic() const { return automatic_; }
    float scale() const { return scale_; }
    // A frame of this many milliseconds was shown.
    void frame(double ms);

private:
    void change(float to);

    bool automatic_ = true;
    float scale_ = 1.0f;
    std::vector<double> recent_;
    int settle_ = 0;   // frames still to wait after a change
    int roomy_ = 0;    // judgements in a row well under the budget
    int atBudget_ = 0; // frames in a row neither over nor roomy
    int probeWait_ = kProbeFrames;
    bool probing_ = false;                       // the last change was a try upwards
    double beforeDown_ = 0;                      // the median before the last step down, until judged again
    int downWait_ = kProbeFrames, holdDown_ = 0; // no step down for holdDown_ frames
};

} // namespace kb::window
