#include "content/showroom/VehicleModels.hpp"

#include "content/SceneParts.hpp"

#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

namespace kelbrook {

namespace {

using kb::Shape;

struct Look {
    kb::Color body, trim, stripe;
    glm::vec3 size; // the body's width, height and length
    float cabin;    // the cabin's share of the length
};

void wheel(kb::Scene& s, kb::GameObject& parent, const std::string& name, glm::vec3 at, float diameter, float width)
{
    auto& w = node(s, name, &parent, at);
    w.transform().setLocalEulerAngles({0.0f, 0.0f, 90.0f});
    shape(w, Shape::Kind::Cylinder, {diameter, width * 0.5f, diameter}, {0.06f, 0.06f, 0.07f, 1.0f});
    auto& hub = node(s, name + "Hub", &w, {0.0f, 0.0f, 0.0f});
    shape(hub, Shape::Kind::Cylinder, {diameter * 0.5f, width * 0.52f, diameter * 0.5f}, {0.7f, 0.72f, 0.75f, 1.0f});
}

void lightBar(kb::Scene& s, kb::GameObject& parent, glm::vec3 at, float width)
{
    auto& bar = node(s, "LightBar", &parent, at);
    shape(bar, Shape::Kind::Box, {width, 0.08f, 0.3f}, {0.15f, 0.15f, 0.17f, 1.0f});
    shape(node(s, "LightRed", &bar, {-width * 0.27f, 0.1f, 0.0f}), Shape::Kind::Box, {width * 0.45f, 0.12f, 0.26f},
        {0.95f, 0.12f, 0.12f, 1.0f});
    shape(node(s, "LightBlue", &bar, {width * 0.27f, 0.1f, 0.0f}), Shape::Kind::Box, {width * 0.45f, 0.12f, 0.26f},
        {0.12f, 0.35f, 1.0f, 1.0f});
}

kb::GameObject& car(kb::Scene& s, kb::GameObject* parent, const std::string& name, const Look& look)
{
    auto& root = node(s, name, parent);
    const glm::vec3 b = look.size;
    const float wheelD = 0.72f, lift = wheelD * 0.5f;
    auto& body = node(s, "Body", &root, {0.0f, lift + b.y * 0.5f, 0.0f});
    shape(body, Shape::Kind::Box, b, look.body);
    // The stripe along both sides and the bumpers.
    shape(node(s, "Stripe", &body, {0.0f, 0.0f, 0.0f}), Shape::Kind::Box, {b.x + 0.02f, b.y * 0.22f, b.z * 0.8f},
        look.stripe);
    shape(node(s, "FrontBumper", &body, {0.0f, -b.y * 0.3f, b.z * 0.5f}), Shape::Kind::Box,
        {b.x * 1.02f, b.y * 0.3f, 0.14f}, look.trim);
    shape(node(s, "RearBumper", &body, {0.0f, -b.y * 0.3f, -b.z * 0.5f}), Shape::Kind::Box,
        {b.x * 1.02f, b.y * 0.3f, 0.14f}, look.trim);
    // Head and tail lamps.
    for (float side : {-1.0f, 1.0f}) {
        shape(node(s, "HeadLamp", &body, {side * b.x * 0.34f, b.y * 0.12f, b.z * 0.5f + 0.01f}), Shape::Kind::Box,
            {b.x * 0.2f, b.y * 0.16f, 0.05f}, {1.0f, 0.97f, 0.8f, 1.0f});
        shape(node(s, "TailLamp", &body, {side * b.x * 0.36f, b.y * 0.12f, -b.z * 0.5f - 0.01f}), Shape::Kind::Box,
            {b.x * 0.18f, b.y * 0.14f, 0.05f}, {0.8f, 0.05f, 0.05f, 1.0f});
    }
    // The cabin and its windows.
    const float cabinLen = b.z * look.cabin, cabinH = b.y * 0.8f;
    auto& cabin = node(s, "Cabin", &root, {0.0f, lift + b.y + cabinH * 0.5f, -b.z * 0.06f});
    shape(cabin, Shape::Kind::Box, {b.x * 0.86f, cabinH, cabinLen}, look.body);
    shape(node(s, "Windows", &cabin, {0.0f, 0.02f, 0.0f}), Shape::Kind::Box,
        {b.x * 0.88f, cabinH * 0.62f, cabinLen * 0.86f}, {0.12f, 0.18f, 0.26f, 1.0f});
    shape(node(s, "Windscreen", &cabin, {0.0f, 0.0f, cabinLen * 0.5f}), Shape::Kind::Box,
        {b.x * 0.8f, cabinH * 0.7f, 0.04f}, {0.16f, 0.24f, 0.34f, 1.0f});
    lightBar(s, cabin, {0.0f, cabinH * 0.5f + 0.04f, 0.0f}, b.x * 0.7f);
    // The wheels.
    const float axle = b.z * 0.34f;
    int i = 0;
    for (float z : {axle, -axle})
        for (float side : {-1.0f, 1.0f})
            wheel(s, root, "Wheel" + std::to_string(i++), {side * (b.x * 0.5f - 0.08f), lift, z}, wheelD, 0.3f);
    return root;
}

kb::GameObject& bike(kb::Scene& s, kb::GameObject* parent, const std::string& name)
{
    auto& root = node(s, name, parent);
    const kb::Color white{0.94f, 0.95f, 0.97f, 1.0f}, blue{0.12f, 0.3f, 0.85f, 1.0f}, dark{0.1f, 0.1f, 0.12f, 1.0f};
    const float wheelD = 0.68f, lift = wheelD * 0.5f;
    wheel(s, root, "FrontWheel", {0.0f, lift, 0.72f}, wheelD, 0.16f);
    wheel(s, root, "RearWheel", {0.0f, lift, -0.72f}, wheelD, 0.2f);
    auto& frame = node(s, "Frame", &root, {0.0f, lift + 0.3f, 0.0f});
    shape(frame, Shape::Kind::Box, {0.3f, 0.36f, 1.2f}, white);
    shape(node(s, "Tank", &frame, {0.0f, 0.24f, 0.22f}), Shape::Kind::Box, {0.36f, 0.22f, 0.5f}, blue);
    shape(node(s, "Seat", &frame, {0.0f, 0.26f, -0.3f}), Shape::Kind::Box, {0.3f, 0.1f, 0.56f}, dark);
    shape(node(s, "Fairing", &frame, {0.0f, 0.32f, 0.62f}), Shape::Kind::Box, {0.46f, 0.46f, 0.2f}, white);
    shape(node(s, "Screen", &frame, {0.0f, 0.6f, 0.6f}), Shape::Kind::Box, {0.4f, 0.22f, 0.04f},
        {0.5f, 0.65f, 0.8f, 0.9f});
    shape(node(s, "Handlebar", &frame, {0.0f, 0.5f, 0.5f}), Shape::Kind::Box, {0.76f, 0.05f, 0.05f}, dark);
    shape(node(s, "Fork", &frame, {0.0f, 0.0f, 0.7f}), Shape::Kind::Box, {0.12f, 0.5f, 0.08f}, dark);
    shape(node(s, "Panniers", &frame, {0.0f, 0.08f, -0.62f}), Shape::Kind::Box, {0.7f, 0.34f, 0.42f}, white);
    shape(node(s, "PannierStripe", &frame, {0.0f, 0.08f, -0.62f}), Shape::Kind::Box, {0.72f, 0.1f, 0.43f}, blue);
    shape(node(s, "HeadLamp", &frame, {0.0f, 0.3f, 0.73f}), Shape::Kind::Box, {0.16f, 0.12f, 0.04f},
        {1.0f, 0.97f, 0.8f, 1.0f});
    shape(node(s, "LampRed", &frame, {-0.2f, 0.46f, -0.82f}), Shape::Kind::Box, {0.12f, 0.1f, 0.1f},
        {0.95f, 0.12f, 0.12f, 1.0f});
    shape(node(s, "LampBlue", &frame, {0.2f, 0.46f, -0.82f}), Shape::Kind::Box, {0.12f, 0.1f, 0.1f},
        {0.12f, 0.35f, 1.0f, 1.0f});
    return root;
}

} // namespace

const char* vehicleName(int vehicle)
{
    switch (vehicle) {
    case 0: return "Patrol Bike";
    case 1: return "City Patrol";
    case 2: return "Highway Interceptor";
    case 3: return "Pursuit SUV";
    default: return "";
    }
}

kb::GameObject& buildVehicleModel(kb::Scene& s, kb::GameObject* parent, int vehicle, const std::string& name)
{
    switch (vehicle) {
    case 0: return bike(s, parent, name);
    case 1:
        return car(s, parent, name,
            {{0.95f, 0.96f, 0.98f, 1.0f}, {0.15f, 0.15f, 0.17f, 1.0f}, {0.1f, 0.3f, 0.85f, 1.0f}, {1.8f, 0.62f, 4.3f},
                0.5f});
    case 2:
        return car(s, parent, name,
            {{0.09f, 0.14f, 0.3f, 1.0f}, {0.1f, 0.1f, 0.12f, 1.0f}, {0.98f, 0.78f, 0.1f, 1.0f}, {1.86f, 0.55f, 4.6f},
                0.44f});
    default:
        return car(s, parent, name,
            {{0.1f, 0.1f, 0.11f, 1.0f}, {0.3f, 0.3f, 0.32f, 1.0f}, {0.95f, 0.95f, 0.95f, 1.0f}, {2.0f, 0.85f, 4.7f},
                0.62f});
    }
}

} // namespace kelbrook
