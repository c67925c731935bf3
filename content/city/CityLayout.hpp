#pragma once
// The city's layout as data: the street lines, the streets on them, and what
// each block holds. CityLayout.cpp has the tables; City.cpp builds the scene
// from them; Places.hpp gives the named places' anchors.

#include "content/city/Places.hpp"

#include <glm/vec2.hpp>

#include <span>
#include <string_view>

namespace kelbrook::city {

inline constexpr int kLines = 7;                 // street lines each way
inline constexpr int kBlocks = kLines - 1;       // blocks each way
inline constexpr float kPavementWidth = 4.0f;    // from the kerb to the block's edge
inline constexpr float kRoadHalfWidth = 5.0f;    // a two-lane street, kerb to kerb 10 m
inline constexpr float kAvenueHalfWidth = 10.0f; // the avenue: four lanes and a median
inline constexpr float kMedianHalfWidth = 1.0f;
inline constexpr float kGutter = 0.5f; // from the kerb to the kerb-side lane's edge

// The lines the streets run along: x of the north-south streets, z of the
// east-west ones (the same for both), west and south first.
std::span<const float> streetLines();

enum class Axis { NorthSouth, EastWest };

struct Street {
    std::string_view name;
    Axis axis;
    int line;         // index into streetLines
    float halfWidth;  // kerb to centre
    int lanesEachWay; // 1 or 2
    bool median;
    float at() const { return streetLines()[static_cast<std::size_t>(line)]; }
    // The kerb-side lane's centre, from the street's centre line.
    float kerbLane() const;
    // The lane next to the centre (the same as kerbLane with one lane).
    float innerLane() const;
};
std::span<const Street> streets();
// The street on a line of an axis.
const Street& street(Axis axis, int line);

// What a block holds.
enum class Use : char {
    Houses = 'R',   // a row of houses with gardens
    Shops = 'C',    // shops on the ground floor, flats above
    Towers = 'T',   // office towers
    Office = 'O',   // the inspector's office
    Police = 'P',   // the police station
    Fuel = 'F',     // the fuel station
    Parking = 'K',  // the car park
    School = 'S',   // the school and its yard
    Hospital = 'H', // the hospital
    Park = 'G',     // the park
    Home = 'L',     // houses, one of them the lost child's home
};

struct Block {
    int col = 0, row = 0; // 0 west / south
    Use use = Use::Houses;
    glm::vec2 min{0.0f}, max{0.0f};       // the slab with its pavements (x, z)
    glm::vec2 lotMin{0.0f}, lotMax{0.0f}; // inside the pavements
};
Block block(int col, int row);

} // namespace kelbrook::city
