#pragma once
// gameplay: the vehicle showroom. The player steps through the patrol bike and
// the three patrol cars, buys a car with the score or unlocks it with a
// rewarded video, and leaves for the level selection with the vehicle shown,
// which the gameplay scene then uses (count outlives scene loads; the rest
// of the game reads it through frontend/ChosenVehicle.hpp).
//
// The class keeps the name "gameplay" because the showroom scene binds its
// buttons to it; it is the showroom's script and has nothing to do with the
// gameplay scene, where the levels are played (content/gameplay/).
//
// InappScript turns the showroom's turntable; TurntableSwipe is the other way
// to browse: a swipe across the turntable or the arrow keys.

#include "frontend/BackKey.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"

#include <cstdint>

namespace kb {
class VirtualJoystick;
}

class gameplay : public kb::Component {
public:
    // The chosen patrol vehicle: 0 the bike, 1 to 3 the cars. Outlives scene loads.
    static std::int32_t count;

    // The vehicles: index, price, price text and unlock note ("" for none).
    static constexpr int kLastVehicle = 3;
    static std::int32_t price(int vehicle);
    static const char* priceText(int vehicle);
    static const char* unlockNote(int vehicle);

    kb::Ref<kb::BannerHolder> AdsObj;        // found at start
    kb::Refs<kb::GameObject> bikes;          // the showroom model of each vehicle
    kb::Refs<kb::GameObject> speedshow;      // the stats shown with each vehicle
    kb::Ref<kb::Transform> cam;              // the showroom camera
    kb::Ref<kb::Transform> pos2, pos3, pos4; // camera points of vehicles 1 to 3
    kb::Ref<kb::GameObject> prices;          // the price panel
    kb::Ref<kb::Text> score;
    kb::Ref<kb::Text> unlocktext;
    kb::Ref<kb::Text> carprice;
    kb::Ref<kb::Canvas> buycar;       // the purchase confirmation
    kb::Ref<kb::Canvas> maincanvas;   // the selection screen
    kb::Ref<kb::Canvas> popup;        // no rewarded video is ready
    kb::Ref<kb::Canvas> notEnoughscr; // not enough score
    kb::Ref<kb::GameObject> unlockpanel;
    kb::Ref<kb::Button> buy, play, next, back;
    kb::Ref<kb::GameObject> OnBoard; // the first-run hint of this screen

    std::int32_t purchasedcar1 = 0, purchasedcar2 = 0, purchasedcar3 = 0;
    std::int32_t scorecount = 0;
    std::int32_t p = 0; // the vehicle shown (always count)
    std::int32_t q = 0; // the vehicle shown before the last next or back
    float speed = 2.0f;
    float startTime = 0.0f;
    float journeyLength = 0.0f;
    kb::Clip sound_touch;
    kb::Ref<kb::AudioSource> audio;
    kb::Clip defaultClip;

    void start() override;
    void update() override;

    void nextteam();
    void backteam();
    void bikeselect();
    void BUYCAR();
    void DNTBUYCAR();
    void OK();
    void buyflycar();
    void watchVideo();
    void popupok();
    void Unlock();
    void Notwatch();
    void playlevel();
    void hidethis();
    void AdCallbackhanler(kb::ShowResult result);
    void ShowAd();
    void ifVideoWatched();
    void ifVideoNotWatched();
    void Play_ButtonClickSound();

    // A panel of the showroom (the confirmation, the not-enough screen, the
    // no-video popup, the unlock panel) or a full-screen advert is up: the
    // vehicles can't be browsed behind it.
    bool panelOpen() const;

private:
    void show(kb::Button& b, bool on) { b.gameObject().setActive(on); }
    // What the screen shows for the vehicle p, after a next or a back.
    void display(bool afterNext);
    bool owned(int vehicle) const;
    std::int32_t& ownedFlag(int vehicle);
    // The video outcomes: the shown car's key written 1 or 0.
    void videoOutcome(std::int32_t ownedValue);
    // The cars whose unlock note's level the player has won become his.
    void unlockByLevel();
    // Escape closes the panel on top; false when none was open.
    bool closePanel();
    kelbrook::BackKey backKey_;
    // The vehicle shown when the panel opened: a purchase or a video's reward
    // belongs to it.
    int offered_ = 0;
};

// The turntable under the shown vehicle: 0.5 degrees about the vertical each frame.
class InappScript : public kb::Component {
public:
    void update() override;
};

// Browsing by hand: a swipe across the turntable (to the left for the next
// vehicle, to the right for the one before) and the Right and Left arrows.
class TurntableSwipe : public kb::Component {
public:
    kb::Ref<gameplay> showroom;
    kb::Ref<kb::VirtualJoystick> swipe; // an invisible stick over the turntable
    float distance = 0.5f;              // how far across (of the stick's half width) a swipe goes

    void update() override;

private:
    bool rightHeld_ = false, leftHeld_ = false;
    static constexpr int kLetGoFrames = 3;
    bool tracking_ = false;
    int centred_ = 0;
    float from_ = 0.0f, to_ = 0.0f;
};
