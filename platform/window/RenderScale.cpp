#include "platform/window/RenderScale.hpp"

#include <algorithm>
#include <cmath>

namespace kb::window {

void RenderScale::setPercent(int percent)
{
    automatic_ = percent <= 0;
    if (!automatic_) scale_ = static_cast<float>(std::clamp(percent, 60, 100)) / 100.0f;
    recent_.clear();
    settle_ = 0;
    roomy_ = 0;
    atBudget_ = 0;
    probing_ = false;
    probeWait_ = kProbeFrames;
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
    if (!automatic_ || !std::isfinite(ms) || ms < 0.0) return;
    if (settle_ > 0) {
        --settle_;
        return;
    }
    recent_.push_back(ms);
    if (static_cast<int>(recent_.size()) < kJudgeFrames) return;
    std::nth_element(recent_.begin(), recent_.begin() + kJudgeFrames / 2, recent_.end());
    const double median = recent_[kJudgeFrames / 2];
    recent_.clear();
    if (median > kBudgetMs) {
        if (probing_) probeWait_ = std::min(probeWait_ * 2, 16 * kProbeFrames); // that step was one too many
        probing_ = false;
        if (scale_ > kFloor + 0.01f) change(scale_ - kStep);
        return;
    }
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
    atBudget_ += kJudgeFrames;
    if (atBudget_ >= probeWait_) {
        change(scale_ + kStep);
        probing_ = true;
    }
}

} // namespace kb::window
