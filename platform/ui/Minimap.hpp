#pragma once
// The minimap: a top-down map centred on the transform it follows, with a
// marker for every object that carries an enabled MinimapMarker.
//
//   map->component<kb::Minimap>().target = player->transform();
//   marker.setEnabled(false);   // hide a marker
//   marker.remove();            // take it off its object (end of frame)
//
// Plain state; the renderer draws the map from center(), heading() and the
// shown markers.

#include "platform/core/GameObject.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace kb {

class Engine;

class MinimapMarker : public Component {
public:
    std::string icon; // sprite name; "" draws a dot
    Color color = colors::white;
    float size = 12.0f; // pixels on the map
    bool rotateWithObject = false;

    glm::vec3 position() const;
    // Shown on the map: enabled on an active object.
    bool shown() const { return isActiveAndEnabled(); }
    // Take the marker off its object, at the end of the frame.
    void remove();
};

class Minimap : public Component {
public:
    Ref<Transform> target;        // what the map follows
    float viewRadius = 60.0f;     // world units from the centre to the map's edge
    bool rotateWithTarget = true; // the target's heading points up

    // Drawn besides the markers: an arrow at the centre for the followed
    // transform, pointing its way ("you are here"), and a mark at the edge
    // towards the world's north (+z), lettered northLetter.
    bool followedArrow = true;
    bool northMark = true;
    std::string northLetter = "N";
    // A key under the map: a dot of each colour and what it stands for.
    struct LegendEntry {
        Color color;
        std::string label;
    };
    std::vector<LegendEntry> legend;
    // Small dots that are no markers (many things that move), kept up to
    // date by whoever owns them; drawn under the markers, only those on the
    // map.
    struct Dot {
        glm::vec3 position;
        Color color;
    };
    std::vector<Dot> dots;
    float dotSize = 5.0f; // pixels on the map

    // The map's centre: the target's position, or the map's own object's
    // without a target.
    glm::vec3 center() const;
    // Degrees the map turns (the target's yaw when rotating with it, else 0).
    float heading() const;

    // The markers to draw, in scene order. out is cleared first; keep it
    // between frames and nothing is allocated once it is large enough.
    static void shownMarkers(const Engine& engine, std::vector<const MinimapMarker*>& out);
};

} // namespace kb
