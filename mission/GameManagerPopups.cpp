// GameManager: the level instruction and its confirmation (the real start of
// a level), the info pop-up, the small follow-up instruction, the skip pop-up
// and the five-step tutorial.

#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"

#include "mission/GameManagerLinks.hpp"

#include "actors/PoliceLights.hpp"
#include "actors/VehicleCamera.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/PatrolShift.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

#include <string>

using kb::GameObject;

namespace {

// Carries the player from the opening text into play and handles the pop-ups on the way.
// StartInstruction() shows the text, and StartOk() closes it, sets the time to 1, brings the HUD
// up and lets afterOK() and enableJoy() switch on what the level needs. InfoInstruction() and
// InfoOk() hold and return the controls around the repeated text, while SIOk() hands control back
// after a scripted scene. Level and patrol are shared by nearly all of it, and a shift swaps the
// texts and skips the objectives. The tutorial steps come before all this and end in LevelStart().
constexpr const char* kLevelTexts[12] = {
    "Reach your office to perform your duty...",
    "Police chief wants to meet you.....",
    " Vehicle is out of gas refeul your vehicle",
    "Chase the Overspeed car and fine him...",
    "Clear the Traffic by using the controlls.....",
    "Follow the car who violate the traffic signal.... ",
    "Clear and control the Traffic.",
    "A child has lost her way to home. Help her....",
    "Drop the Kid at her home.",
    "Go to your office....",
    "Stop the People who are Fighting....",
    "control the Traffic on the accident place....",
};
constexpr const char* kPatrolText =
    "Free patrol: watch the traffic. When a witness reports an offence, follow the marker with the siren on, stop the "
    "offender and write the ticket.";
// The info pop-up repeats the instruction; only level 2 spells its word right.
constexpr const char* kLevel2Info = " Vehicle is out of gas refuel your vehicle";
} // namespace

// An index outside 0 to 11 gives an empty text instead of reading past the table.
const char* GameManager::instructionText(int level) { return level >= 0 && level <= 11 ? kLevelTexts[level] : ""; }

// Levels other than 2 fall through to the instruction table, so they also keep its range check.
const char* GameManager::infoText(int level) { return level == 2 ? kLevel2Info : instructionText(level); }

void GameManager::Instruction() { startSequence("StartInstruction", StartInstruction()); }

kb::Sequence GameManager::StartInstruction()
{
    co_await kb::waitSeconds(2.0f);
    kelbrook::gm_links::requestBanner(*this);
    instructionPopUp->setActive(true);
    // patrol is tested first because Level holds kPatrolBaseLevel during a shift and could
    // otherwise pick a level's text.
    if (patrol)
        inst_Text->text = kPatrolText;
    else if (Level >= 0 && Level <= 11)
        inst_Text->text = instructionText(Level);
    startSequence("scale0", scale0());
}

void GameManager::StartOk()
{
    Play_ButtonClickSound();
    kelbrook::gm_links::hideBanner(*this);
    kelbrook::gm_links::showFirstInterstitial(*this);

    if (patrol)
        shift->instructionOk();
    else
        engine().customEvent("Level Play" + std::to_string(Level) + "1");

    startSequence("CameONOf", CameONOf());

    // start() sets this to false; it turns true with the confirmation, as the timer text appears.
    stopTimer = true;
    instructionPopUp->setActive(false);
    timer_Text->setEnabled(true);
    pausebutton->setActive(true);
    setTime(1);

    // Undoes the GUIOF() of start(), except for the horn button, which GUIOn() leaves to afterOK()
    // because it differs by level.
    GUIOn();
    afterOK();
    enableJoy();
}

// Switches off only the camera's VehicleCamera component for 0.2 seconds; the camera object itself
// stays active.
kb::Sequence GameManager::CameONOf()
{
    mainCam->component<VehicleCamera>().setEnabled(false);
    co_await kb::waitSeconds(0.2f);
    mainCam->component<VehicleCamera>().setEnabled(true);
}

// Switches on the controls, markers and actors of the current level. A shift skips the objectives
// but still runs the switch, with its base level as Level.
void GameManager::afterOK()
{
    if (Level == 0 && !patrol) kelbrook::nextObjective(*this).setActive(true);
    if (!patrol) kelbrook::objectiveGroup(*this).setActive(true);

    // This is the index of the vehicle, 0 being the bike; the member chosenVehicle() used below
    // returns the object at that index in Vehical.
    const int v = kelbrook::chosenVehicle();
    switch (Level) {
    case 0:
    case 2:
    case 7:
    case 8:
    case 10:
        map->component<kb::Minimap>().target = &chosenVehicle().transform();
        chosenVehicle().component<PoliceLights>().setEnabled(true); // car or bike
        if (v != 0) {
            RccCanvs->setEnabled(true);
            hornon->setActive(true);
        } else {
            bikeCanvas->setEnabled(true);
            hornon->setActive(true);
            chosenVehicle().component<kb::BikeController>().setEnabled(true);
        }
        break;
    case 1:
    case 9:
        // These levels are played on foot and their set-up hides the vehicle, so the minimap
        // follows the player.
        map->component<kb::Minimap>().target = &player->transform();
        joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        JoyStickSpedbtn->setActive(true);
        break;
    case 3:
        kelbrook::speeder(*this).child(kelbrook::kStop.driver).setActive(true);
        // The set-up gave this car speed 3; it goes to 12 here and drops to 8 when SIOk() confirms
        // the small instruction.
        EnemyVehical[2]->component<kb::NavMeshAgent>().speed = 12;
        break;
    case 4: {
        hornon->setActive(false);
        RccCanvs->setEnabled(true);
        GameObject& lead = kelbrook::gm_links::convoyLead(*this);
        lead.component<kb::VehicleController>().setEnabled(true);
        // A kinematic body ignores forces, so the lead vehicle could not be driven by physics
        // without this.
        lead.component<kb::Rigidbody>().isKinematic = false;
        kelbrook::arrivalMarkers(*this).setActive(true);
        break;
    }
    case 5:
        VehicalPikups[v]->setActive(true);
        VehicalPikups[v]->component<kb::MinimapMarker>().setEnabled(false);
        joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        joystick->setActive(true);
        JoyStickSpedbtn->setActive(true);
        chosenVehicle().component<kb::BoxCollider>().setEnabled(true);
        // This is the car the set-up tagged "stop"; its marker shows the player whom to follow.
        EnemyVehical[4]->component<kb::MinimapMarker>().setEnabled(true);
        break;
    // Pressing the button runs clearTrafic(), which hides it; waitStopClear() brings it back while
    // x is 4 or less.
    case 6: clearTraficbtn->setActive(true); break;
    case 11:
        clearTraficbtn->setActive(true);
        // The joystick stays away during the clearing and returns at the end of
        // waitStopClearlvl12().
        joystick->setActive(false);
        VehicalPikups[v]->setActive(true);
        VehicalPikups[v]->component<kb::MinimapMarker>().setEnabled(false);
        chosenVehicle().component<kb::BoxCollider>().setEnabled(true);
        break;
    default: break;
    }
}

// Shows the joystick that LevelStart() hid. Level 5 shows its own in afterOK(), and levels 6 and
// 11 get it after the traffic is cleared.
void GameManager::enableJoy()
{
    if (Level == 1 || Level == 3 || Level == 9) joystick->setActive(true);
}

void GameManager::InfoInstruction()
{
    kelbrook::gm_links::requestBanner(*this);
    // Paired with giveControlsBack() in InfoOk(); a new way of closing this pop-up has to call
    // that too.
    holdControls();
    InfoPoups->setActive(true);
    pausebutton->setActive(false);
    Infobutton->setActive(false);
    if (patrol)
        info_Text->text = kPatrolText;
    else if (Level >= 0 && Level <= 11)
        info_Text->text = infoText(Level);
    startSequence("scale0", scale0());
}

void GameManager::InfoOk()
{
    Play_ButtonClickSound();
    kelbrook::gm_links::hideBanner(*this);
    pausebutton->setActive(true);
    Infobutton->setActive(true);
    InfoPoups->setActive(false);
    giveControlsBack();
    setTime(1);
}

void GameManager::SIOk()
{
    smallIns->setActive(false);
    joystick->component<kb::VirtualJoystick>().inputEnabled = true;
    JoyStickSpedbtn->setActive(true);
    // Removes the minimap's first child, which the clearing sequences switch on with the small
    // instruction. Call this once per level, since a repeat would act on whichever child is first
    // by then.
    engine().destroy(&map->child(0));
    if (Level == 3) {
        Vehical[0]->component<kb::BoxCollider>().setEnabled(true);
        EnemyVehical[2]->component<kb::NavMeshAgent>().speed = 8;
        EnemyVehical[2]->component<kb::MinimapMarker>().setEnabled(true);
    }
}

void GameManager::skipOk()
{
    Play_ButtonClickSound();
    // Hide comes before request, so the new banner is not the one being hidden.
    kelbrook::gm_links::hideBanner(*this);
    kelbrook::gm_links::requestBanner(*this);
    skipPopup->setActive(false);
    setTime(1);
    if (patrol) { // giving up a shift ends it, with what it has
        shift->endShift();
        return;
    }
    // Giving up a normal level counts as failing it.
    game_fail->setActive(true);
    GameFail();
}

void GameManager::okTutorial()
{
    // Only the tutorial on screen advances: outside it the run button and the
    // first joystick release would move a hidden tutorial on (freezing the
    // joystick, and on a fifth call building the level again during play).
    if (!toturial->activeInHierarchy()) return;
    auto step = [this](int i) -> GameObject& { return toturial->child(i); };
    // z is the index of the step on screen. Four calls take it from 0 to 4, and the fifth closes
    // the tutorial.
    switch (z) {
    case 0:
        step(0).setActive(false);
        step(1).setActive(true);
        z = 1;
        // Joystick input stays off for steps 1 to 3 and comes back with step 4.
        joystick->component<kb::VirtualJoystick>().inputEnabled = false;
        break;
    case 1:
        step(1).setActive(false);
        step(2).setActive(true);
        z = 2;
        break;
    case 2:
        step(2).setActive(false);
        step(3).setActive(true);
        z = 3;
        break;
    case 3:
        step(3).setActive(false);
        step(4).setActive(true);
        z = 4;
        joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        break;
    case 4:
        step(4).setActive(false);
        nottoturial();
        break;
    default: break;
    }
}

// start() does not build the level when it opens the tutorial, so it is built here. Hiding the
// tutorial also makes later okTutorial() calls return at once, although z stays at 4.
void GameManager::nottoturial()
{
    toturial->setActive(false);
    LevelStart();
}
