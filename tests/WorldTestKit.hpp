#pragma once
// A headless engine with the physics and navigation world installed, and
// one scene built by the test: for the physics, navigation and vehicle
// tests.

#include "platform/bullet/BulletPhysics.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/recast/RecastNavigation.hpp"
#include "platform/World.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace worldtest {

// Writes down every contact its object hears of, by the other object's name.
struct ContactLog : kb::Component {
    std::vector<std::string> triggers, collisions;
    std::vector<kb::Collision> details;
    void onTriggerEnter(kb::Collider& other) override { triggers.push_back(other.gameObject().name()); }
    void onCollisionEnter(kb::Collision& c) override
    {
        collisions.push_back(c.gameObject->name());
        details.push_back(c);
    }
};

class World {
public:
    // `setUp` runs on the engine before the scene loads.
    explicit World(std::function<void(kb::Scene&)> build, std::string dataDir = "",
        const std::function<void(kb::Engine&)>& setUp = {})
    {
        engine = std::make_unique<kb::Engine>(kb::EngineConfig{.dataDir = std::move(dataDir), .logToStderr = false});
        kb::installWorld(*engine);
        if (setUp) setUp(*engine);
        engine->registerScene("Test", std::move(build));
        if (!engine->bootScene("Test")) throw std::runtime_error("the test scene did not load");
    }

    kb::Scene& scene() const { return *engine->activeScene(); }
    kb::GameObject& find(const std::string& path) const
    {
        auto* g = scene().find(path);
        if (!g) throw std::runtime_error("no object " + path);
        return *g;
    }
    template <class T> T& get(const std::string& path) const { return find(path).component<T>(); }
    kb::BulletPhysics& physics() const { return *engine->system<kb::BulletPhysics>(); }
    kb::RecastNavigation& navigation() const { return *engine->system<kb::RecastNavigation>(); }

    // Frames of dt seconds (50 per second unless told otherwise).
    void frames(int n, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i) engine->step(dt);
    }
    void seconds(float s, float dt = 0.02f) { frames(static_cast<int>(std::lround(s / dt)), dt); }

    std::unique_ptr<kb::Engine> engine;
};

inline kb::GameObject& box(
    kb::Scene& s, const std::string& name, glm::vec3 position, glm::vec3 size, kb::GameObject* parent = nullptr)
{
    auto& g = s.create(name, parent);
    g.transform().setPosition(position);
    g.addComponent<kb::BoxCollider>().size = size;
    return g;
}

inline kb::Rigidbody& body(kb::GameObject& g, float mass = 1.0f, bool kinematic = false, bool gravity = true)
{
    auto& rb = g.addComponent<kb::Rigidbody>();
    rb.mass = mass;
    rb.isKinematic = kinematic;
    rb.useGravity = gravity;
    return rb;
}

// A flat ground whose top is at y = 0.
inline kb::GameObject& ground(kb::Scene& s, float size = 400.0f)
{
    return box(s, "Ground", {0.0f, -0.5f, 0.0f}, {size, 1.0f, size});
}

// Runs a scripted run twice, each in a world of its own, and expects the
// same samples (poses, frame by frame) from both: the same inputs give the
// same game.
inline void expectTheSameTwice(const std::function<std::vector<glm::vec3>()>& run)
{
    const auto a = run();
    const auto b = run();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
}

} // namespace worldtest
