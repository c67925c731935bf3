/*
 * Turns frame times into a scale for the 3D view. Thirty times are gathered, then their median
 * moves the scale one step or leaves it. A change empties the gathered times and starts a wait, so
 * automatic changes come at least 75 frames apart.
 */
#include "platform/window/RenderScale.hpp"

#include <algorithm>
#include <cmath>

namespace kb::window {

void RenderScale::setPercent(int percent)
{
    // Going automatic keeps the present scale and steps from there.
    automatic_ = percent <= 0;
    if (!automatic_) scale_ = static_cast<float>(std::clamp(percent, 60, 100)) / 100.0f;
    recent_.clear();
    settle_ = 0;
    roomy_ = 0;
    atBudget_ = 0;
    probing_ = false;
    probeWait_ = kProbeFrames;
    beforeDown_ = 0;
    downWait_ = kProbeFrames;
    holdDown_ = 0;
}

void RenderScale::change(float to)
{
    // Whole steps from the full size: 1.0, 0.9, ... 0.6.
    to = std::round(to / kStep) * kStep;
    scale_ = std::clamp(to, kFloor, 1.0f);
    settle_ = kSettleFrames;
    recent_.clear();
    roomy_ = 0;
    atBudget_ = 0;
}

void RenderScale::frame(double ms)
{
    // A NaN would break the ordering nth_element relies on.
    if (!automatic_ || !std::isfinite(ms) || ms < 0.0) return;
    if (holdDown_ > 0) --holdDown_;
    if (settle_ > 0) {
        --settle_;
        return;
    }
    recent_.push_back(ms);
    if (static_cast<int>(recent_.size()) < kJudgeFrames) return;
    std::nth_element(recent_.begin(), recent_.begin() + kJudgeFrames / 2, recent_.end());
    const double median = recent_[kJudgeFrames / 2];
    recent_.clear();
    const double before = beforeDown_;
    // Forgotten after one judgement: only the first median after a step down is compared with it.
    beforeDown_ = 0;
    if (median > kBudgetMs) {
        // After 20 ms, anything above 19 ms counts as no gain.
        if (before > 0 && median > kGain * before) {
            // The step down bought nothing: back up, and no more for a while.
            change(scale_ + kStep);
            holdDown_ = downWait_;
            downWait_ = std::min(downWait_ * 2, 16 * kProbeFrames);
            return;
        }
        if (probing_) probeWait_ = std::min(probeWait_ * 2, 16 * kProbeFrames); // that step was one too many
        probing_ = false;
        // The slack absorbs float rounding, so a scale at the floor is not stepped again.
        if (scale_ > kFloor + 0.01f && holdDown_ == 0) {
            change(scale_ - kStep);
            beforeDown_ = median;
        }
        return;
    }
    if (before > 0) downWait_ = kProbeFrames; // the step down paid
    if (probing_) {
        probing_ = false; // the step up held
        probeWait_ = kProbeFrames;
    }
    if (scale_ >= 0.999f) return;
    if (median < kRoomyMs) {
        atBudget_ = 0;
        if (++roomy_ >= 2) change(scale_ + kStep);
        return;
    }
    roomy_ = 0;
    // Settling frames are not counted, so a wait of 300 takes ten such judgements.
    atBudget_ += kJudgeFrames;
    if (atBudget_ >= probeWait_) {
        change(scale_ + kStep);
        probing_ = true;
    }
}

} // namespace kb::window
