/*
 * Brings a car to rest when it enters a numbered arrival volume, then moves the level on through a
 * timed sequence. onTriggerEnter() keeps the number in x and starts wait(), which ends in
 * CameAngele() on both of its paths; there x decides between the next car of the queue and winning
 * the level. The steps share x and GameManager's cameras, canvas and markers, so x has to be set
 * before the sequence that reads it.
 */
#include "story/ReachedPoint.hpp"

#include "actors/VehicleCamera.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "story/Cameraaa.hpp"
#include "story/CutSceenManager.hpp"
#include "story/CutSceneCameras.hpp"

#include <string>

using kb::GameObject;
using kb::waitSeconds;

namespace {

// The arrival number of a volume's tag, 0 for any other tag.
int arrivalOf(const std::string& tag)
{
    if (tag == "car1") return 1;
    if (tag == "car2") return 2;
    if (tag == "car3") return 3;
    if (tag == "car4") return 4;
    return 0;
}
} // namespace

void ReachedPoint::onTriggerEnter(kb::Collider& other)
{
    GameObject& volume = other.gameObject();
    if (const int n = arrivalOf(volume.tag()); n != 0) {
        StopCar();
        x = n;
        startSequence("wait", wait());
    }
    if (volume.tag() == "piks") {
        engine().destroy(&volume);
        kelbrook::arrivalMarkers(*GM).child(1).setActive(true);
    }
}

void ReachedPoint::StopCar()
{
    GM->RccCanvs->setEnabled(false);
    gameObject().component<kb::Rigidbody>().drag = 4;
    GM->ImageFade();
}

kb::Sequence ReachedPoint::wait()
{
    co_await waitSeconds(1.0f);
    // Arrival 4 goes on after this one second; arrivals 1 to 3 reach CameAngele() after 1 + 3 + 1
    // = 5 seconds.
    if (x > 3) {
        CameAngele();
        co_return;
    }
    GM->mainCam->setActive(false);
    kelbrook::convoyGroup(*GM).child(kelbrook::kConvoy.viewCamera).setActive(true);
    GM->enemyPlayer[2]->component<kb::Animator>().setBool("stop", true);
    co_await waitSeconds(3.0f);
    // The fade starts a second before the cameras change back, while the street is still in view.
    GM->ImageFade();
    co_await waitSeconds(1.0f);
    GM->enemyPlayer[2]->component<kb::Animator>().setBool("stop", false);
    CameAngele();
}

void ReachedPoint::CameAngele()
{
    auto& cam = GM->mainCam->component<VehicleCamera>();
    GameObject& group = kelbrook::convoyGroup(*GM);
    GameObject& viewCamera = group.child(kelbrook::kConvoy.viewCamera);
    if (x == 4) {
        viewCamera.setActive(true);
        kb::Transform& centre = group.child(kelbrook::kConvoy.centre).transform();
        cam.target = &centre;
        GM->mainCam->component<Cameraaa>().Target = &centre;
        GM->Success = true;
        GM->stopTimer = false;
        viewCamera.component<L3CUt>().setEnabled(true);
        return;
    }
    // Arrivals count from 1 and the list from 0, so arrival 1 picks element 1, the second car.
    // Arrival 4 has returned above and needs no element 4.
    GameObject& next = *GM->gameObject().component<CutSceenManager>().L5Vehicals[x];
    GM->mainCam->setActive(true);
    cam.target = &next.transform();
    viewCamera.setActive(false);
    cam.distance = 6.5f;
    cam.Angle = 1.0f;
    cam.height = 2.0f;
    GM->RccCanvs->setEnabled(true);
    next.component<kb::VehicleController>().setEnabled(true);
    // A kinematic body does not answer to forces, so the car could not be driven without this.
    next.component<kb::Rigidbody>().isKinematic = false;
    // The marker reached goes; the next one (second until it has gone) shows.
    GameObject& markers = kelbrook::arrivalMarkers(*GM);
    engine().destroy(&markers.child(0));
    markers.child(1).setActive(true);
    GM->map->component<kb::Minimap>().target = &next.transform();
}
