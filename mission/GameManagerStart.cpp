// GameManager: the start-up, the set-up of each level, the HUD switches, the
// inspector camera and the opening of the tutorial.

#include "mission/GameManager.hpp"

#include "mission/GameManagerLinks.hpp"

#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "mission/PatrolShift.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

#include <string>

using kb::GameObject;

namespace {
} // namespace

GameObject& GameManager::chosenVehicle() const { return *Vehical[kelbrook::chosenVehicle()]; }

GameObject& GameManager::levelRoot() const { return *levels[Level]; }

// Gives a level from 0 to 11 whatever the store holds: a stored 14 plays as 11, a stored -2 as 0.
// The other level code uses the result as an array index, so the range matters.
std::int32_t GameManager::readLevel()
{
    std::int32_t stored = engine().prefs().getInt(kelbrook::kQuest);
    if (stored >= 0 && stored <= 11) return stored;
    // A damaged or foreign value: play a real level, keep the store as it is.
    std::int32_t played = stored < 0 ? 0 : 11;
    // Both awake() and start() come through here; the flag keeps a bad value from being logged
    // twice.
    if (badLevelLogged_) return played;
    badLevelLogged_ = true;
    engine().log().error("GameManager: the saved level \"Quest\" is " + std::to_string(stored) +
        ", outside 0 to 11; playing level " + std::to_string(played));
    return played;
}

void GameManager::awake()
{
    patrol = kelbrook::patrolChosen() && shift;
    Level = patrol ? kelbrook::kPatrolBaseLevel : readLevel();
}

void GameManager::start()
{
    kelbrook::gm_links::showBannerAtStart(*this);
    kelbrook::gm_links::findAdHolders(*this);

    mainCam->setActive(true);
    stopTimer = false;
    JoyStickSpedbtn->setActive(false);
    JoyStickSpedbtnOff->setActive(false);
    hornon->setActive(false);
    hornoff->setActive(false);
    RccCanvs->setEnabled(false);
    bikeCanvas->setEnabled(false);

    Score = engine().prefs().getInt(kelbrook::kTotalScore);
    ScoreText->text = std::to_string(Score);

    Level = patrol ? kelbrook::kPatrolBaseLevel : readLevel();

    // A shift has no tutorial: the player has played every level.
    if (patrol) {
        LevelStart();
    } else if (engine().prefs().getInt(kelbrook::kToturial) == 1) {
        engine().prefs().setInt(kelbrook::kToturial, 0);
        if (Level == 0)
            tutorial();
        else
            LevelStart();
    } else {
        LevelStart();
    }

    if (!patrol) levelRoot().setActive(true); // a shift uses none of the level's own content
    JoyStickSpedbtn->setActive(false);
    chosenVehicle().setActive(true);

    GUIOF();
}

// The level start: the set-up of the level stored under "Quest" (each level
// its own: which vehicle and figures show, who is tagged, what goes, where
// everyone stands; each starts its cut scene), then its countdown.
void GameManager::LevelStart()
{
    static constexpr float kCountdownSeconds[12] = {180, 130, 180, 120, 120, 120, 120, 120, 120, 130, 120, 120};
    joystick->setActive(false);
    if (patrol) {
        shift->begin();
        return;
    }
    switch (Level) {
    case 0: reachTheOffice(); break;
    case 1: meetTheChief(); break;
    case 2: checkTheSeatBelt(); break;
    case 3: chaseTheSpeeder(); break;
    case 4: clearTheJam(); break;
    case 5: followTheRedLightRunner(); break;
    case 6: releaseTheTraffic(); break;
    case 7: findTheLostChild(); break;
    case 8: takeHerHome(); break;
    case 9: reportToTheChief(); break;
    case 10: stopTheQuarrel(); break;
    case 11: clearTheAccident(); break;
    default: return;
    }
    set_time = kCountdownSeconds[Level];
    engine().trace("level", std::to_string(Level) + " built");
}

// Level 0: ride from the car park to the office.
void GameManager::reachTheOffice()
{
    levelRoot().child(0).setActive(true); // the cut scene's group: its shots
    EnemyVehical[0]->setActive(true);
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    joystick->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    Levels_Positions();
}

// Level 1: on foot into the police station, to the chief.
void GameManager::meetTheChief()
{
    changCameP();
    ofCar();
    kelbrook::gm_links::cutScene(*this);
    mainCam->setActive(false);
    Levels_Positions();
    chosenVehicle().setActive(false);
}

// Level 2: the driver at the fuel station without his seat belt.
void GameManager::checkTheSeatBelt()
{
    EnemyVehical[3]->setTag("fill");
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    player->setActive(false);
    joystick->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(true);
    Levels_Positions();
}

// Level 3: the speeding car sets off down the avenue.
void GameManager::chaseTheSpeeder()
{
    const int v = kelbrook::chosenVehicle();
    EnemyVehical[2]->setTag("stop");
    changCameP();
    bikePlayer->component<kb::Animator>().setBool("grounded", true);
    VehicalPikups[v]->component<kb::MinimapMarker>().setEnabled(false);
    mainCam->setActive(false);
    for (int i = 0; i < EnemyVehical.length(); ++i) {
        auto& agent = EnemyVehical[i]->component<kb::NavMeshAgent>();
        agent.setEnabled(true);
        agent.speed = 3;
        EnemyVehical[i]->component<walkingPlayer>().setEnabled(true);
        RotateTireof();
    }
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(false);
    player->setActive(true);
    Levels_Positions();
    EnemyVehical[4]->setTag("Untagged");
}

// Level 4: the traffic jam, its cars driven out one by one.
void GameManager::clearTheJam()
{
    joystick->setActive(false);
    EnemyVehical[2]->setTag("stop");
    ofCar();
    engine().destroy(Env.checked());
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    player->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    Levels_Positions();
    chosenVehicle().setActive(false);
}

// Level 5: the car that runs the red light.
void GameManager::followTheRedLightRunner()
{
    EnemyVehical[4]->setTag("stop");
    engine().destroy(Env.checked());
    joystick->setActive(false);
    bikeCame->setActive(false);
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    EnemyVehical[2]->setTag("Untagged");
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(false);
    Levels_Positions();
}

// Level 6: the waiting traffic to release, then the jaywalker.
void GameManager::releaseTheTraffic()
{
    engine().destroy(Env.checked());
    x = 1;
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    joystick->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(false);
    chosenVehicle().setActive(false);
    Levels_Positions();
}

// Level 7: the lost child.
void GameManager::findTheLostChild()
{
    engine().destroy(Env.checked());
    openWithTheRiderShown();
}

// Level 8: taking her home.
void GameManager::takeHerHome()
{
    const int v = kelbrook::chosenVehicle();
    engine().destroy(Env.checked());
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    joystick->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(true);
    if (v == 0) Vehical[0]->child(0).setActive(true);
    for (int i = 0; i < EnemyVehical.length(); ++i) EnemyVehical[i]->setActive(false);
    player->setActive(false);
    Levels_Positions();
}

// Level 9: back to the chief at the end of the day.
void GameManager::reportToTheChief()
{
    engine().destroy(Env.checked());
    ofCar();
    kelbrook::gm_links::cutScene(*this);
    mainCam->setActive(false);
    Levels_Positions();
    chosenVehicle().setActive(false);
}

// Level 10: the two quarrelling drivers.
void GameManager::stopTheQuarrel()
{
    engine().destroy(Env.checked());
    ofCar();
    openWithTheRiderShown();
}

// Levels 7 and 10 open with the rider figure shown: the HUD canvas up,
// the driving camera off for the cut scene, the walking inspector and his
// joystick away until he gets off.
void GameManager::openWithTheRiderShown()
{
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(true);
    joystick->setActive(false);
    player->setActive(false);
    Levels_Positions();
}

// Level 11: the accident and the car that flees it.
void GameManager::clearTheAccident()
{
    const int v = kelbrook::chosenVehicle();
    engine().destroy(Env.checked());
    x = 1;
    mainCanvs->setEnabled(true);
    mainCam->setActive(false);
    kelbrook::gm_links::cutScene(*this);
    riderFigure().setActive(false);
    joystick->setActive(false);
    chosenVehicle().setActive(false);
    Levels_Positions();
    Vehiclelvl12->setActive(false);
    VehicalPikups[v]->setActive(true);
    VehicalPikups[v]->component<kb::MinimapMarker>().setEnabled(false);
}

// Both position arrays are indexed by Level and need an entry for each level, 0 to 11. The vehicle
// moved is the chosen one, so gameplay::count must be settled first.
void GameManager::Levels_Positions()
{
    player->transform().placeAt(LevelPositions[Level]->transform());
    chosenVehicle().transform().placeAt(VehicalPositions[Level]->transform());
}

// Also hides the horn button, which GUIOn() doesn't bring back; the boarding and leaving code
// switches the horn by itself.
void GameManager::GUIOF()
{
    hornon->setActive(false);
    pausebutton->setActive(false);
    Infobutton->setActive(false);
    TimerBar->setActive(false);
    map->setActive(false);
    ScoreBar->setActive(false);
}

void GameManager::GUIOn()
{
    pausebutton->setActive(true);
    Infobutton->setActive(true);
    TimerBar->setActive(true);
    map->setActive(true);
    ScoreBar->setActive(true);
}

// Puts the minimap and the main camera on the inspector, with the camera at 3.25, about half the
// distance changeCameV() uses for a vehicle. Call it when he is on foot; changeCameV() is the
// counterpart and overwrites the same camera fields.
void GameManager::changCameP()
{
    map->component<kb::Minimap>().target = &player->transform();
    auto& cam = mainCam->component<VehicleCamera>();
    cam.target = &player->transform();
    cam.distance = 3.25f;
    cam.height = 1.76f;
    cam.Angle = 23;
}

void GameManager::tutorial()
{
    if (x != 0) return;
    joystick->component<kb::VirtualJoystick>().inputEnabled = true;
    toturial->setActive(true);
    toturial->child(0).setActive(true);
}
