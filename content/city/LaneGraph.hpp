#pragma once
// The lanes of Kelbrook's streets for its ambient traffic, built from the
// layout table: every lane of every street between two junctions (the
// avenue's two each way), right-hand traffic, and the turns through every
// junction from each lane into the lanes it may go on in (right from the
// kerb-side lane, left from the one next to the centre, straight on in the
// same lane). A lane ends at its stop line; the lanes before a junction with
// lights carry that junction's index (signalJunctions order) and which pair
// of heads they obey. The crossings for people are the four arms of every
// junction; the bus stops on the avenue are on its kerb-side lanes.

#include "actors/TrafficSim.hpp"

namespace kelbrook::city {

traffic::Network buildLaneGraph();

// The distance from a junction's centre to its stop lines, past the
// crossing street's half width (the zebras lie between).
inline constexpr float kStopLineOut = 4.6f;

} // namespace kelbrook::city
