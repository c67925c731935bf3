#include "content/showroom/VehicleModels.hpp"

#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"

namespace kelbrook {

namespace {
// The patrol vehicles by vehicle index, as the gameplay scene drives them.
constexpr prefabs::VehicleModel kPatrolModels[4] = {prefabs::VehicleModel::PatrolBike,
    prefabs::VehicleModel::PatrolSedan, prefabs::VehicleModel::PatrolSuv, prefabs::VehicleModel::PatrolHatchback};

prefabs::VehicleModel modelOf(int vehicle) { return kPatrolModels[vehicle >= 0 && vehicle < 4 ? vehicle : 0]; }
} // namespace

const char* vehicleName(int vehicle)
{
    switch (vehicle) {
    case 0: return "Patrol Bike";
    case 1: return "Patrol Saloon";
    case 2: return "Patrol 4x4";
    case 3: return "Patrol Hatchback";
    default: return "";
    }
}

kb::GameObject& buildVehicleModel(kb::Scene& s, kb::GameObject* parent, int vehicle, const std::string& name)
{
    auto& root = node(s, name, parent);
    prefabs::VehicleOptions o;
    o.lamps = false;         // a parked display: no brake lamps to switch
    o.rollingWheels = false; // nor wheels to roll
    prefabs::buildVehicle(s, root, modelOf(vehicle), o);
    return root;
}

} // namespace kelbrook
