#pragma once
// GameManager: the referee of a level. There is one in the gameplay scene,
// and whatever decides how a level goes passes through it: it builds the
// level the player picked (the one saved under "Quest"), runs the clock and
// the score, opens the pop-ups and the result panels, puts the inspector in
// and out of the patrol vehicle, plays the scripted middle parts of the
// levels, and fades the screen whenever the picture changes. Its object
// also carries the cut-scene director (CutSceenManager), the progress and
// watch-video scripts (CLProgress, watchvideo) and the audio source its
// button clicks play on.
//
// The scene fills in its fields (content/gameplay/), and they are all
// public because the actors and story scripts of the level work through
// them too: they read Level and the objects, set Success when their part
// of the level is won, clear stopTimer to stop the clock, and call the
// operations below (fade, show or hide the HUD, point the cameras). Only
// the two ad holders, AdsObj and fbads, are looked up at start-up instead.
//
// The code is split by concern:
//   GameManagerStart.cpp     start-up, level set-up, HUD, tutorial opening
//   GameManagerOutcome.cpp   per-frame step, countdown, success, failure, panels
//   GameManagerPopups.cpp    instruction, info, small-instruction, skip, tutorial
//   GameManagerVehicle.cpp   boarding and leaving the vehicle, tyres, offenders
//   GameManagerScripted.cpp  the level-scripted sequences
//   GameManagerFade.cpp      the screen fade and the sound cue
//
// Operations without arguments are what buttons and animation events bind to.
// Operations returning kb::Sequence are timed sequences; start them with
// startSequence("Name", Name()) (the scene binds the scene-driven ones,
// AfterSitInCar and wait, through a small lambda that does just that).

#include "frontend/BackKey.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/ui/Ui.hpp"

#include <cstdint>
#include <string>

// Scripts of the gameplay scene that this controller talks to.
class DiscussionManagr; // story/DiscussionManagr.hpp
class CutSceenManager;  // story/CutSceenManager.hpp (on this controller's object)
class VehicleCamera;    // actors/VehicleCamera.hpp (on mainCam)
class Cameraaa;         // story/Cameraaa.hpp (the orbiting win camera, on mainCam and bikeCame)
class Cues;             // mission/Cues.hpp (the word and sound of a parking, a ticket, a win, a loss)
class PatrolShift;      // mission/PatrolShift.hpp (the free patrol's shift, on this controller's object)

// The ad networks' holder objects (platform/services/AdNetworks.hpp).
namespace kb {
class BannerHolder;             // the scene's banner holder
class SecondInterstitialHolder; // the scene's holder of the second interstitial network
} // namespace kb

class GameManager : public kb::Component {
public:
    // ------------------------------------------------------------ mission state
    std::int32_t Level = 0; // the level being played, 0 to 11; read from "Quest"
    float set_time = 0.0f;  // seconds left on the countdown
    bool stopTimer = false; // true while the countdown runs
    bool Success = false;   // the level is won (the per-frame step acts on it and clears it)
    bool fail = false;      // the level is lost (set by the countdown, cleared by GameFail)
    std::int32_t Score = 0; // the score balance, from "TotalScore"
    std::int32_t x = 0;     // step counter of the traffic-clearing sequences
    std::int32_t z = 0;     // current tutorial step, 0 to 4
    bool run_fast = false;  // the inspector is in running mode
    bool running = false;   // set in the scene: the walk/run control also advances the tutorial
    std::int32_t temp = 0;  // set in the scene: 1 success panel open, 2 failure panel open
    // A free patrol shift instead of a level (the mode chosen before the scene
    // loaded, and the scene has the shift): Level is then the base level whose
    // shared content the shift starts from, and the shift runs the rest.
    bool patrol = false;

    // ------------------------------------------------------------ services
    kb::Ref<kb::BannerHolder> AdsObj;            // looked up at start-up
    kb::Ref<kb::SecondInterstitialHolder> fbads; // looked up at start-up
    kb::Ref<DiscussionManagr> DM;                // the dialogue controller (its othersound clips)

    // ------------------------------------------------------------ characters, vehicles, anchors
    kb::Ref<kb::GameObject> player;            // the on-foot inspector (animator, JoystickEvent)
    kb::Refs<kb::GameObject> Vehical;          // the patrol vehicles by vehicle index (4)
    kb::Refs<kb::GameObject> VehicalPositions; // per level: where the chosen vehicle starts (12)
    kb::Refs<kb::GameObject> LevelPositions;   // per level: where the inspector starts (12)
    kb::Refs<kb::GameObject> VehicalPikups;    // per vehicle index: the boarding point, with a minimap marker
    kb::Refs<kb::GameObject> LeavePostions;    // per vehicle index: where the inspector stands after leaving
    kb::Refs<kb::GameObject> newLeave;         // leaving anchors of levels 7, 8 and 10
    kb::Ref<kb::GameObject> VehicalPlayer;     // the rider on the bike's saddle: use riderFigure()
    kb::Ref<kb::GameObject> bikePlayer;        // animator with the switch "grounded"

    // ------------------------------------------------------------ cameras
    kb::Ref<kb::GameObject> mainCam;     // the driving camera (VehicleCamera, Cameraaa)
    kb::Ref<kb::GameObject> bikeCame;    // the bike camera (BikeFollowCamera, Cameraaa)
    kb::Ref<kb::GameObject> Cutcamlvl12; // the cut-scene camera of level 11

    // ------------------------------------------------------------ HUD and controls
    kb::Ref<kb::Canvas> mainCanvs;              // the main HUD canvas
    kb::Ref<kb::Canvas> RccCanvs;               // the car's dashboard and touch controls
    kb::Ref<kb::Canvas> bikeCanvas;             // the bike's touch controls
    kb::Ref<kb::GameObject> joystick;           // carries kb::VirtualJoystick
    kb::Ref<kb::GameObject> JoyStickSpedbtn;    // walk/run button, walking face
    kb::Ref<kb::GameObject> JoyStickSpedbtnOff; // walk/run button, running face
    kb::Ref<kb::GameObject> hornon;
    kb::Ref<kb::GameObject> hornoff;
    kb::Ref<kb::GameObject> pausebutton;
    kb::Ref<kb::GameObject> Infobutton;
    kb::Ref<kb::GameObject> TimerBar;
    kb::Ref<kb::GameObject> ScoreBar;
    kb::Ref<kb::Text> timer_Text;
    kb::Ref<kb::Text> ScoreText;
    kb::Ref<kb::GameObject> map; // carries kb::Minimap; map->0 is a marker overlay
    kb::Ref<kb::GameObject> sitCarbtn;
    kb::Ref<kb::GameObject> sitbikebtn;
    kb::Ref<kb::GameObject> LeavCarbtn;
    kb::Ref<kb::GameObject> Leavbikebtn;
    kb::Ref<kb::GameObject> sitbutton;
    kb::Ref<kb::GameObject> chalanbutton;
    kb::Ref<kb::GameObject> clearTraficbtn;

    // ------------------------------------------------------------ panels and pop-ups
    kb::Ref<kb::GameObject> instructionPopUp;
    kb::Ref<kb::Text> inst_Text;
    kb::Ref<kb::GameObject> InfoPoups;
    kb::Ref<kb::Text> info_Text;
    kb::Ref<kb::GameObject> smallIns;
    kb::Ref<kb::GameObject> toturial; // children 0 to 4: the tutorial steps
    kb::Ref<kb::GameObject> pausePoup;
    kb::Ref<kb::GameObject> skipPopup;
    kb::Ref<kb::GameObject> game_Success;
    kb::Ref<kb::GameObject> game_fail;
    kb::Ref<kb::GameObject> rateuscanvas;
    kb::Ref<kb::GameObject> DialogBox;
    kb::Ref<kb::Text> dialog_Text;
    kb::Ref<kb::Image> imageFade; // full-screen image; its object carries a CanvasGroup
    kb::Ref<kb::GameObject> protectBackground;

    // ------------------------------------------------------------ level content
    kb::Refs<kb::GameObject> levels;            // the level roots (12)
    kb::Refs<kb::GameObject> EnemyVehical;      // offender vehicles and scripted actors (at least 5)
    kb::Refs<kb::GameObject> enemyPlayer;       // offender characters (at least 6)
    kb::Refs<kb::GameObject> EnemyVehicallvl12; // vehicles released one by one in level 11 (at least 3)
    kb::Ref<kb::GameObject> Env;                // environment group destroyed by levels 4 to 11
    kb::Refs<kb::GameObject> tires;             // objects carrying RotateTier
    kb::Refs<kb::GameObject> Doors;             // door triggers of the on-foot inspector
    kb::Ref<kb::GameObject> newdestination;
    kb::Ref<kb::GameObject> Person1;
    kb::Ref<kb::GameObject> Person2;
    kb::Ref<kb::GameObject> PlayerPos1;
    kb::Ref<kb::GameObject> PlayerPos2;
    kb::Ref<kb::GameObject> Vehiclelvl12;
    kb::Ref<kb::GameObject> Vehiclelvl12_1;
    kb::Ref<kb::GameObject> Vehiclelvl12_2;

    // ------------------------------------------------------------ audio
    kb::Clip sound_touch;                // the button click
    kb::Clip walksound;                  // the footstep clip
    kb::Clip Clip;                       // the sound cue of playAudio
    kb::Ref<kb::GameObject> AudioPlayer; // its audio source plays Clip
    kb::Ref<Cues> cues;                  // the word and sound of what just counted
    kb::Ref<PatrolShift> shift;          // the free patrol's shift

    // ------------------------------------------------------------ engine entry points
    void awake() override;  // Level from "Quest"
    void start() override;  // the start-up
    void update() override; // the per-frame step

    // ------------------------------------------------------------ start and HUD
    void LevelStart();
    void Levels_Positions();
    void GUIOF();
    void GUIOn();
    void changCameP();
    void tutorial();

    // ------------------------------------------------------------ outcome, pause, panels
    void PauseMenue();
    void Resume();
    void ReStart();
    void Home();
    void HomeSuccess();
    void nextLevel();
    void openrateus();
    void closerateus();
    void RateUs();
    void cheatingOK();
    void WatchVideo();
    void StopScale();
    void speedwalk();
    void GameFail();
    void LevelComplete();
    kb::Sequence SuccessWait();
    kb::Sequence scale0();
    // The advert a win brings, 1.5 seconds after it: which one follows which
    // level, and the name its sequence goes by ("Add1" to "Add5", as the
    // traces print them).
    enum class WinAdvert { Video, FirstInterstitial, SecondInterstitial };
    struct AdvertAfterWin {
        const char* sequence;
        WinAdvert advert;
    };
    static AdvertAfterWin advertAfterWin(int level);
    kb::Sequence showAdvertAfterWin(WinAdvert advert);
    void Play_ButtonClickSound();
    void fast();

    // ------------------------------------------------------------ pop-ups and tutorial
    void Instruction();
    kb::Sequence StartInstruction();
    kb::Sequence CameONOf();
    void afterOK();
    void enableJoy();
    void InfoInstruction();
    void StartOk();
    void InfoOk();
    void skipOk();
    void SIOk();
    void nottoturial();
    void okTutorial();

    // ------------------------------------------------------------ boarding and leaving
    void sitOnCar();
    void LeavtheCar();
    void pointerDown();
    void pointerUp();
    void playrActive();
    void playerMapTransform();
    kb::Sequence AfterSitInCar();
    kb::Sequence SitCar();
    kb::Sequence LeavVehical();
    void afterLeav();
    void ofCar();
    void RotateTireof();
    void StopPlayer();
    void changeCameV();
    void StopTire();

    // ------------------------------------------------------------ level-scripted sequences
    void clearTrafic();
    void makeChalan();
    void anmation();
    void playerHide();
    kb::Sequence wait();
    kb::Sequence waitToStart();
    kb::Sequence waitToStartlvl12();
    kb::Sequence waitStopClear();
    kb::Sequence waitStopClearlvl12();
    kb::Sequence waitL8();
    kb::Sequence waitL10();
    kb::Sequence InCutsceen();

    // ------------------------------------------------------------ fade and sound cue
    void ImageFade();
    kb::Sequence CutSceneStarted();
    kb::Sequence ImageUnFade();
    void playAudio();

    // ------------------------------------------------------------ helpers for the other scripts
    // The chosen patrol vehicle, Vehical[kelbrook::chosenVehicle()].
    kb::GameObject& chosenVehicle() const;
    // The current level's root, levels[Level].
    kb::GameObject& levelRoot() const;
    // The inspector's figure on the bike, shown while he rides it (the scene
    // fills it in as the field VehicalPlayer, which is not the script of that
    // name on the patrol vehicles).
    kb::GameObject& riderFigure() const { return *VehicalPlayer; }

    // The texts of the instruction and the info pop-up of a level ("" outside 0 to 11).
    static const char* instructionText(int level);
    static const char* infoText(int level);
    // The countdown as timer_Text shows it ("03:00" at 180 seconds).
    static std::string countdownText(float seconds);

private:
    // The level start's set-up of each level, 0 to 11 (GameManagerStart.cpp).
    void reachTheOffice();
    void meetTheChief();
    void checkTheSeatBelt();
    void chaseTheSpeeder();
    void clearTheJam();
    void followTheRedLightRunner();
    void releaseTheTraffic();
    void findTheLostChild();
    void takeHerHome();
    void reportToTheChief();
    void stopTheQuarrel();
    void clearTheAccident();
    void openWithTheRiderShown(); // what levels 7 and 10 share
    // Keeps a stored level inside 0 to 11 (logged when it was not).
    std::int32_t readLevel();
    void setTime(float scale);
    // Asks for the scene a panel button leaves for; false (logged) when it can't be loaded.
    bool leaveFor(const char* sceneName);
    // A pending freeze (scale0) belongs to the pop-up or panel that asked for
    // it: closing that panel and resuming the game drops every freeze asked
    // for before, so a pop-up closed within 1.2 seconds never stops the game
    // afterwards.
    std::uint32_t freezeEpoch_ = 0;
    std::string shownCountdown_;
    // The countdown's last half second may fail the level: armed when the
    // countdown starts running, spent by the failure.
    bool timeUpArmed_ = false;
    bool countdownWasRunning_ = false;
    // A bad stored level is logged once per scene.
    bool badLevelLogged_ = false;
    // Escape held through the loading screen pauses nothing: it counts once let go.
    kelbrook::BackKey backKey_;
    // A level has one outcome: once won it can't fail, once lost it can't be won.
    enum class Outcome { Open, Won, Lost };
    Outcome outcome_ = Outcome::Open;
    // The pause panel and the info pop-up hold the joystick while they are
    // open and give back what was shown when the first of them opened.
    bool controlsHeld_ = false;
    bool joystickWasShown_ = false;
    void holdControls();
    void giveControlsBack();

public:
    // Which skipped-advert warnings this controller has logged (GameManagerLinks.cpp).
    std::uint8_t adWarnings = 0;
};
