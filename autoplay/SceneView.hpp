#pragma once
// What a player sees of the game, read from the loaded scenes and never
// written: the buttons on screen and the operations they run, the panels and
// texts shown, the minimap's markers and what it follows, and where the
// inspector and the vehicle being driven stand.
//
// A view is a snapshot taken at the start of a frame; the autoplay decides
// from it and acts only through the player's inputs.

#include "platform/core/Ref.hpp"
#include "platform/physics/Vehicles.hpp"

#include <glm/vec3.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kb {
class Engine;
class GameObject;
class MinimapMarker;
class Transform;
} // namespace kb

namespace autoplay {

struct ButtonView {
    std::string operation; // "GameManager.StartOk"
    std::string path;      // "PopupCanvas/InstructionPopup/InstructionOk"
};

struct MarkerView {
    std::string path;
    glm::vec3 position{0.0f};
    bool onFollowed = false; // on what the minimap follows (the player's own dot)
    kb::Ref<kb::MinimapMarker> marker;
};

// Something that moves under the player's control.
struct BodyView {
    bool present = false;
    std::string path;
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f}; // flat, unit length
    float speed = 0.0f;                  // km/h (vehicles)
    kb::Ref<kb::Transform> transform;
    kb::Ref<kb::VehicleController> car;
    kb::Ref<kb::BikeController> bike;
};

enum class Control {
    None,  // nothing to steer: a cut scene, a pop-up, a fade
    Walk,  // the joystick walks the inspector
    Drive, // a vehicle's controls are live
};

struct SceneView {
    std::vector<std::string> scenes; // the loaded scenes by name
    std::vector<ButtonView> buttons; // clickable now, in scene order
    std::vector<std::string> shown;  // traced panels that are shown ("PopupCanvas/InstructionPopup")
    std::vector<std::string> texts;  // the texts shown, non-empty ones
    std::vector<MarkerView> markers; // shown on the minimap, in scene order
    // Patrol vehicles standing by (their controls not live), at their
    // boarding point when they carry one (a child with a map marker, shown
    // on the map or not: the player sees the spot on the street).
    std::vector<MarkerView> parked;
    int showroomVehicle = -1; // the vehicle on the showroom's turntable, -1 elsewhere
    bool mapPresent = false;
    std::string mapFollows; // the path of what the minimap follows
    glm::vec3 mapCenter{0.0f};

    Control control = Control::None;
    BodyView inspector; // the joystick's walker, when the joystick is live
    BodyView vehicle;   // the vehicle whose controls are live
    bool bike = false;  // the live vehicle is the bike
    kb::MobileControl mode = kb::MobileControl::TouchButtons;
    float timeScale = 1.0f;

    // Reads the engine's loaded scenes; changes nothing. A look at every
    // object: the autoplay takes one every few frames.
    static SceneView read(const kb::Engine& engine);
    // Between full reads: where the bodies and markers read last stand now,
    // and whether they are still there (a body gone leaves nothing to
    // control until the next full read).
    void refresh(const kb::Engine& engine);

    bool hasButton(std::string_view operation) const;
    // A traced panel whose path ends with this name is shown.
    bool panelShown(std::string_view name) const;
    bool sceneLoaded(std::string_view name) const;
};

// The flat angle in degrees from a heading to a point, positive when the
// point is to the right (clockwise seen from above), -180 to 180.
float bearingTo(const glm::vec3& from, const glm::vec3& forward, const glm::vec3& to);
// Flat distance, ignoring height.
float flatDistance(const glm::vec3& a, const glm::vec3& b);

} // namespace autoplay
