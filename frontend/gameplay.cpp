/*
 * Keeps the vehicle shown, its buttons and panels, and the saved score and ownership in step.
 * Arrows and swipes call nextteam or backteam, which move p and count together, redraw through
 * display and swap the models; update then moves the camera towards the point for count.
 * bikeselect and Unlock note the car in offered_ and open a panel, and BUYCAR or videoOutcome
 * writes the save and reads it back into the members. start has to run first: it loads the save
 * and finds the audio source and banner the other methods use.
 */
#include "frontend/gameplay.hpp"

#include "frontend/SavedKeys.hpp"
#include "frontend/SavedProgress.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/ui/Joystick.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <string>

std::int32_t gameplay::count = 0;

namespace {
constexpr const char* kLevel3Note = "This item will automatically unlocked after level 3";
constexpr const char* kLevel6Note = "This item will automatically unlocked after level 6";
} // namespace

// The amount charged. priceText holds the same figures as words for the screen, so the two
// switches must change together.
std::int32_t gameplay::price(int vehicle)
{
    switch (vehicle) {
    case 1: return 1500;
    case 2: return 2000;
    case 3: return 2500;
    default: return 0;
    }
}

const char* gameplay::priceText(int vehicle)
{
    switch (vehicle) {
    case 1: return "1,500";
    case 2: return "2,000";
    case 3: return "2,500";
    default: return "Free";
    }
}

const char* gameplay::unlockNote(int vehicle)
{
    switch (vehicle) {
    case 1: return kLevel3Note;
    case 2: return kLevel6Note;
    default: return "";
    }
}

void gameplay::Play_ButtonClickSound() { audio->playOneShot(sound_touch, 0.7f); }

void gameplay::unlockByLevel()
{
    // The notes are read against the level buttons, LEVEL 1 to LEVEL 12: car 1
    // comes with the third button won (level 2, which unlocks level 3) and car
    // 2 with the sixth (level 5, which unlocks level 6).
    auto& prefs = engine().prefs();
    const std::int32_t unlocked = prefs.getInt(kelbrook::kSavedQuest);
    if (unlocked >= 3 && prefs.getInt(kelbrook::kCar1) != 1) prefs.setInt(kelbrook::kCar1, 1);
    if (unlocked >= 6 && prefs.getInt(kelbrook::kCar2) != 1) prefs.setInt(kelbrook::kCar2, 1);
}

void gameplay::start()
{
    auto& prefs = engine().prefs();
    // Tests whether the key exists, not its value: the hint returns at each visit until hidethis
    // writes it.
    if (!prefs.hasKey(kelbrook::kOnBoardInAp)) OnBoard->setActive(true);
    AdsObj = engine().findObjectOfType<kb::BannerHolder>();
    journeyLength = glm::distance(cam->position(), pos2->position());
    startTime = static_cast<float>(engine().time().time);
    engine().setTimeScale(1);
    unlockpanel->setActive(false);
    // count is static and may still hold an earlier visit's vehicle, while p starts at 0 in a new
    // component; without the reset the two would disagree.
    count = 0;
    audio = &gameObject().component<kb::AudioSource>();
    audio->volume = 1;
    defaultClip = audio->clip();
    buycar->setEnabled(false);
    popup->setEnabled(false);
    notEnoughscr->setEnabled(false);
    // Comes before the car keys are read below, so that a car just won counts as owned on this
    // visit.
    unlockByLevel();
    scorecount = prefs.getInt(kelbrook::kTotalScore);
    purchasedcar1 = prefs.getInt(kelbrook::kCar1);
    purchasedcar2 = prefs.getInt(kelbrook::kCar2);
    purchasedcar3 = prefs.getInt(kelbrook::kCar3);
    show(*back, false);
    score->text = std::to_string(scorecount);
    bikes[0]->setActive(true);
    speedshow[0]->setActive(true);
    carprice->text = "FREE";
    show(*buy, false);
    prices->setActive(false);
}

bool gameplay::panelOpen() const
{
    return engine().suspended() || buycar->enabled() || notEnoughscr->enabled() || popup->enabled() ||
        unlockpanel->activeSelf();
}

bool gameplay::closePanel()
{
    // The popup comes first because ShowAd can open it while the unlock panel stays up: one press
    // then closes the popup and the next the unlock panel.
    if (popup->enabled())
        popupok();
    else if (buycar->enabled())
        DNTBUYCAR();
    else if (notEnoughscr->enabled())
        OK();
    else if (unlockpanel->activeSelf())
        Notwatch();
    else
        return false;
    return true;
}

void gameplay::update()
{
    // Escape closes the panel on top first (an advert keeps the key to
    // itself), and only a fresh press after that leaves the showroom.
    if (backKey_.held(engine().input()) && !engine().suspended()) {
        if (closePanel())
            backKey_.waitForRelease();
        else
            engine().loadScene("MainMenu");
    }

    kb::Transform* point = count == 1 ? pos2.get() : count == 2 ? pos3.get() : count == 3 ? pos4.get() : nullptr;
    if (count >= 1 && count <= 3) {
        if (!point) point = pos2.checked(); // a missing point stops the step here
        const float elapsed = static_cast<float>(engine().time().time) - startTime;
        // A camera that starts on its point has no way to go: it is there.
        float t = journeyLength > 0.0f ? elapsed * speed / journeyLength : 1.0f;
        // With speed 2 and a way of 10, t is 0.5 after 2.5 seconds and 1 after 5. The clamp stops
        // it there, so mix can't carry the camera past its point.
        t = std::clamp(t, 0.0f, 1.0f);
        cam->setPosition(glm::mix(cam->position(), point->position(), t));
    }
}

bool gameplay::owned(int vehicle) const
{
    switch (vehicle) {
    case 1: return purchasedcar1 == 1;
    case 2: return purchasedcar2 == 1;
    case 3: return purchasedcar3 == 1;
    default: return true;
    }
}

// Any number but 1 and 2 gives car 3's flag, so callers use it only once carKey has given a key.
std::int32_t& gameplay::ownedFlag(int vehicle)
{
    switch (vehicle) {
    case 1: return purchasedcar1;
    case 2: return purchasedcar2;
    default: return purchasedcar3;
    }
}

void gameplay::display(bool afterNext)
{
    if (p == 0) {
        prices->setActive(false);
        carprice->text = "Free";
        show(*buy, false);
        show(*play, true);
        show(*next, true);
        show(*back, false);
        return;
    }
    const bool have = owned(p);
    prices->setActive(!have);
    carprice->text = have ? "Free" : priceText(p);
    // Only cars 1 and 2 unlock by level; car 3 shows no note.
    if (!have) unlocktext->text = unlockNote(p);
    show(*buy, !have);
    show(*play, have);
    // After a next, vehicle 2 hides the next button as vehicle 3 does; the
    // swipe and the Right arrow still reach vehicle 3.
    const bool nextShown = p == 1 || (p == 2 && !afterNext);
    show(*next, nextShown);
}

void gameplay::nextteam()
{
    // Arrows and swipes arrive here even while a panel is up, so the step is refused here.
    if (panelOpen()) return;
    Play_ButtonClickSound();
    if (p > 2) return;
    carprice->text = "Free";
    // p changes before display, which reads it, and q keeps the vehicle being left so that its
    // model can be hidden: from 1, p becomes 2 and q 1.
    p = p + 1;
    show(*back, true);
    q = p - 1;
    count = count + 1;
    display(true);
    bikes[p]->setActive(true);
    speedshow[p]->setActive(true);
    bikes[q]->setActive(false);
    speedshow[q]->setActive(false);
}

void gameplay::backteam()
{
    if (panelOpen()) return;
    Play_ButtonClickSound();
    if (p == 0) return;
    q = p;
    p = p - 1;
    count = count - 1;
    carprice->text = "Free";
    display(false);
    bikes[p]->setActive(true);
    speedshow[p]->setActive(true);
    bikes[q]->setActive(false);
    speedshow[q]->setActive(false);
}

void gameplay::bikeselect()
{
    Play_ButtonClickSound();
    if (p == 0) {
        show(*buy, false);
        show(*play, true);
        return;
    }
    offered_ = p;
    // A score equal to the price is enough: for car 1, 1500 opens the confirmation and 1499 the
    // not-enough screen. Either one takes the main canvas's place until it is closed.
    kb::Canvas& target = scorecount >= price(p) ? *buycar : *notEnoughscr;
    AdsObj->requestBanner();
    target.setEnabled(true);
    maincanvas->setEnabled(false);
}

void gameplay::BUYCAR()
{
    Play_ButtonClickSound();
    auto& prefs = engine().prefs();
    // The saved score, not the copy in memory, decides what can be paid. The panel closes before
    // that test, so a refused purchase still returns to the selection screen.
    scorecount = prefs.getInt(kelbrook::kTotalScore);
    purchasedcar1 = prefs.getInt(kelbrook::kCar1);
    AdsObj->hideBanner();
    buycar->setEnabled(false);
    maincanvas->setEnabled(true);
    // The car offered, paid only with score the player has.
    const char* key = kelbrook::carKey(offered_);
    if (!key || scorecount < price(offered_)) return;
    prefs.setInt(key, 1);
    ownedFlag(offered_) = prefs.getInt(key);
    // The price goes in as a negative amount: with 2000 saved, car 1 adds -1500. The score is then
    // read back, so the member matches what was stored.
    prefs.setInt(kelbrook::kTotalScore, kelbrook::addToScore(scorecount, -static_cast<std::int64_t>(price(offered_))));
    scorecount = prefs.getInt(kelbrook::kTotalScore);
    score->text = std::to_string(scorecount);
    show(*buy, false);
    show(*play, true);
    prices->setActive(false);
}

void gameplay::DNTBUYCAR()
{
    Play_ButtonClickSound();
    AdsObj->hideBanner();
    buycar->setEnabled(false);
    maincanvas->setEnabled(true);
}

void gameplay::OK()
{
    Play_ButtonClickSound();
    notEnoughscr->setEnabled(false);
    buycar->setEnabled(false);
    maincanvas->setEnabled(true);
    AdsObj->hideBanner();
}

void gameplay::buyflycar()
{
    AdsObj->requestBanner();
    notEnoughscr->setEnabled(true);
    maincanvas->setEnabled(false);
}

void gameplay::watchVideo()
{
    Play_ButtonClickSound();
    AdsObj->hideBanner();
    ShowAd();
}

void gameplay::ShowAd()
{
    auto& video = kb::AdNetworks::of(engine()).video();
    const bool ready =
        kb::Reachability::of(engine()).reachable() && video.isReady(kb::VideoNetwork::kRewardedPlacement);
    if (ready) {
        kb::Ref<gameplay> self(this);
        video.show(kb::VideoNetwork::kRewardedPlacement, [self](kb::ShowResult result) {
            // The player may have left the showroom while the video played.
            if (auto* screen = self.get())
                screen->engine().guard(screen, "AdCallbackhanler", [&] { screen->AdCallbackhanler(result); });
        });
        return;
    }
    // Without a network or a ready video the popup opens instead. The unlock panel isn't touched
    // here and, if open, is still up once the popup closes.
    AdsObj->requestBanner();
    popup->setEnabled(true);
    maincanvas->setEnabled(false);
    notEnoughscr->setEnabled(false);
}

void gameplay::AdCallbackhanler(kb::ShowResult result)
{
    switch (result) {
    case kb::ShowResult::Failed:
        engine().log().info("Ad failed");
        ifVideoNotWatched();
        break;
    case kb::ShowResult::Skipped:
        engine().log().info("Ad Skipped");
        ifVideoNotWatched();
        break;
    case kb::ShowResult::Finished: ifVideoWatched(); break;
    }
}

void gameplay::videoOutcome(std::int32_t ownedValue)
{
    auto& prefs = engine().prefs();
    scorecount = prefs.getInt(kelbrook::kTotalScore);
    purchasedcar1 = prefs.getInt(kelbrook::kCar1);
    buycar->setEnabled(false);
    if (const char* key = kelbrook::carKey(offered_)) {
        prefs.setInt(key, ownedValue);
        ownedFlag(offered_) = prefs.getInt(key);
        scorecount = prefs.getInt(kelbrook::kTotalScore);
        score->text = std::to_string(scorecount);
        show(*buy, false);
        show(*play, true);
    }
    // Whichever of these two panels the video was started from, both are closed and the main
    // canvas returns.
    notEnoughscr->setEnabled(false);
    unlockpanel->setActive(false);
    maincanvas->setEnabled(true);
    AdsObj->hideBanner();
}

void gameplay::ifVideoWatched() { videoOutcome(1); }
void gameplay::ifVideoNotWatched() { videoOutcome(0); }

void gameplay::popupok()
{
    notEnoughscr->setEnabled(false);
    popup->setEnabled(false);
    maincanvas->setEnabled(true);
    AdsObj->hideBanner();
}

void gameplay::Unlock()
{
    Play_ButtonClickSound();
    offered_ = p;
    unlockpanel->setActive(true);
}

void gameplay::Notwatch()
{
    Play_ButtonClickSound();
    unlockpanel->setActive(false);
}

void gameplay::playlevel()
{
    Play_ButtonClickSound();
    // count completes the name, so car 2 reports "Player Selected2". Being static, it also carries
    // the choice into the next scene.
    engine().customEvent("Player Selected" + std::to_string(count));
    engine().loadScene("CrazylevelScene");
    engine().setTimeScale(1);
    if (auto* ads = GoogleMobileAdsManager::Instance.get()) ads->ShowInterstitial();
}

void gameplay::hidethis()
{
    engine().prefs().setInt(kelbrook::kOnBoardInAp, 1);
    OnBoard->setActive(false);
}

void InappScript::update()
{
    auto& t = transform();
    // Multiplying on the left turns about the upright axis of the surrounding space, not the
    // model's own. The step isn't scaled by time: 60 frames a second give 30 degrees a second.
    t.setRotation(glm::angleAxis(glm::radians(0.5f), glm::vec3(0.0f, 1.0f, 0.0f)) * t.rotation());
}

void TurntableSwipe::update()
{
    // One step per press of an arrow, however long it is held.
    auto& input = engine().input();
    const bool right = input.getKey(kb::Key::Right), left = input.getKey(kb::Key::Left);
    if (right && !rightHeld_) showroom->nextteam();
    if (left && !leftHeld_) showroom->backteam();
    // Kept up to date even when the showroom refuses the step, so an arrow held while a panel
    // closes doesn't then change the vehicle.
    rightHeld_ = right;
    leftHeld_ = left;

    // A swipe: where the finger came down on the stick and where it was
    // when it let go, across the stick's width. A finger passing over the
    // stick's very centre reads as let go for a frame: only a few frames at
    // the centre end the swipe.
    if (swipe->moving()) {
        // The start is taken on the first moving frame alone; to_ follows the finger and ends up
        // holding its last place before the stick centred.
        if (!tracking_) from_ = swipe->axis().x;
        to_ = swipe->axis().x;
        tracking_ = true;
        centred_ = 0;
        return;
    }
    // Two centred frames in a row are waited out and the third ends the swipe; a moving frame in
    // between starts the count again.
    if (!tracking_ || ++centred_ < kLetGoFrames) return;
    tracking_ = false;
    const float moved = to_ - from_;
    // With distance 0.5, going from 0.3 to -0.4 is a move of -0.7 and brings the next vehicle;
    // from 0.2 to 0.5 is too short and does nothing.
    if (moved <= -distance)
        showroom->nextteam();
    else if (moved >= distance)
        showroom->backteam();
}
