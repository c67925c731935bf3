// GameManager: the start-up, the set-up of each level, the HUD switches, the
// inspector camera and the opening of the tutorial.

#include "mission/GameManager.hpp"

#include "mission/GameManagerLinks.hpp"

#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "frontend/SavedKeys.hpp"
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

std::int32_t GameManager::readLevel()
{
    std::int32_t stored = engine().prefs().getInt(kelbrook::kQuest);
    if (stored >= 0 && stored <= 11) return stored;
    // A damaged or foreign value: play a real level, keep the store as it is.
    std::int32_t played = stored < 0 ? 0 : 11;
    if (badLevelLogged_) return played;
    badLevelLogged_ = true;
    engine().log().error("GameManager: the saved level \"Quest\" is " + std::to_string(stored) +
        ", outside 0 to 11; playing level " + std::to_string(played));
    return played;
}

void GameManager::awake() { Level = readLevel(); }

void GameManager::start()
{
    gm_links::showBannerAtStart(*this);
    gm_links::findAdHolders(*this);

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

    Level = readLevel();

    if (engine().prefs().getInt(kelbrook::kToturial) == 1) {
        engine().prefs().setInt(kelbrook::kToturial, 0);
        if (Level == 0)
            tutorial();
        else
            LevelStart();
    } else {
        LevelStart();
    }

    levelRoot().setActive(true);
    JoyStickSpedbtn->setActive(false);
    chosenVehicle().setActive(true);

    GUIOF();
}

void GameManager::LevelStart()
{
    joystick->setActive(false);
    const int v = kelbrook::chosenVehicle();
    switch (Level) {
    case 0:
        levelRoot().child(0).setActive(true);
        EnemyVehical[0]->setActive(true);
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        joystick->setActive(false);
        gm_links::cutScene(*this);
        Levels_Positions();
        set_time = 180;
        break;
    case 1:
        changCameP();
        ofCar();
        gm_links::cutScene(*this);
        mainCam->setActive(false);
        Levels_Positions();
        chosenVehicle().setActive(false);
        set_time = 130;
        break;
    case 2:
        EnemyVehical[3]->setTag("fill");
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        player->setActive(false);
        joystick->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(true);
        Levels_Positions();
        set_time = 180;
        break;
    case 3:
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
        gm_links::cutScene(*this);
        riderFigure().setActive(false);
        player->setActive(true);
        Levels_Positions();
        EnemyVehical[4]->setTag("Untagged");
        set_time = 120;
        break;
    case 4:
        joystick->setActive(false);
        EnemyVehical[2]->setTag("stop");
        ofCar();
        engine().destroy(Env.checked());
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        player->setActive(false);
        gm_links::cutScene(*this);
        Levels_Positions();
        chosenVehicle().setActive(false);
        set_time = 120;
        break;
    case 5:
        EnemyVehical[4]->setTag("stop");
        engine().destroy(Env.checked());
        joystick->setActive(false);
        bikeCame->setActive(false);
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        EnemyVehical[2]->setTag("Untagged");
        gm_links::cutScene(*this);
        riderFigure().setActive(false);
        Levels_Positions();
        set_time = 120;
        break;
    case 6:
        engine().destroy(Env.checked());
        x = 1;
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        joystick->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(false);
        chosenVehicle().setActive(false);
        Levels_Positions();
        set_time = 120;
        break;
    case 7:
        engine().destroy(Env.checked());
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(true);
        joystick->setActive(false);
        player->setActive(false);
        Levels_Positions();
        set_time = 120;
        break;
    case 8:
        engine().destroy(Env.checked());
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        joystick->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(true);
        if (v == 0) Vehical[0]->child(0).setActive(true);
        for (int i = 0; i < EnemyVehical.length(); ++i) EnemyVehical[i]->setActive(false);
        player->setActive(false);
        Levels_Positions();
        set_time = 120;
        break;
    case 9:
        engine().destroy(Env.checked());
        ofCar();
        gm_links::cutScene(*this);
        mainCam->setActive(false);
        Levels_Positions();
        chosenVehicle().setActive(false);
        set_time = 130;
        break;
    case 10:
        engine().destroy(Env.checked());
        ofCar();
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(true);
        joystick->setActive(false);
        player->setActive(false);
        Levels_Positions();
        set_time = 120;
        break;
    case 11:
        engine().destroy(Env.checked());
        x = 1;
        mainCanvs->setEnabled(true);
        mainCam->setActive(false);
        gm_links::cutScene(*this);
        riderFigure().setActive(false);
        joystick->setActive(false);
        chosenVehicle().setActive(false);
        Levels_Positions();
        Vehiclelvl12->setActive(false);
        VehicalPikups[v]->setActive(true);
        VehicalPikups[v]->component<kb::MinimapMarker>().setEnabled(false);
        set_time = 120;
        break;
    default: return;
    }
    engine().trace("level", std::to_string(Level) + " built");
}

void GameManager::Levels_Positions()
{
    player->transform().placeAt(LevelPositions[Level]->transform());
    chosenVehicle().transform().placeAt(VehicalPositions[Level]->transform());
}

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
