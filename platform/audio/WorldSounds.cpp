/*
 * Three independent components that turn movement into sound. VehicleSounds and Footsteps compare
 * the object's position with that of the previous frame, with placed_ marking that there is one,
 * and fire one-shots when a threshold is crossed. AmbientBeds instead keeps a looping source for
 * each bed, picks one bed from the camera's position every frame, and fades that one up while the
 * others go down. Rooms are tested by the same box check for the beds and for insideRoom().
 */
#include "platform/audio/WorldSounds.hpp"

#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

constexpr float kKmh = 3.6f;

// The corners are ground coordinates, so their y is compared with the world z. Edges count as
// inside, and height is ignored.
bool within(const glm::vec2& min, const glm::vec2& max, const glm::vec3& p)
{
    return p.x >= min.x && p.x <= max.x && p.z >= min.y && p.z <= max.y;
}

bool inside(const Indoors& room, const glm::vec3& point)
{
    if (!room.isActiveAndEnabled()) return false;
    const Transform& t = room.gameObject().transform();
    // Half the scaled size, as the distance is measured from the centre: a size of 4 at scale 2
    // reaches 4 to each side. The box stays aligned with the world axes.
    const glm::vec3 half = 0.5f * room.size * t.localScale();
    const glm::vec3 d = glm::abs(point - t.position());
    return d.x <= half.x && d.y <= half.y && d.z <= half.z;
}

} // namespace

bool insideRoom(const Engine& engine, const glm::vec3& point)
{
    // Searches the scenes on every call, while AmbientBeds tests a list it gathered at its start.
    for (auto* room : engine.findObjectsOfType<Indoors>())
        if (inside(*room, point)) return true;
    return false;
}

// ---------------------------------------------------------------- vehicles

void VehicleSounds::start()
{
    if (auto* c = gameObject().getComponent<VehicleController>()) car_ = Ref<VehicleController>(c);
    if (auto* b = gameObject().getComponent<BikeController>()) bike_ = Ref<BikeController>(b);
}

void VehicleSounds::once(const Clip& clip, float volume)
{
    if (!clip || !source) return;
    if (source->isActiveAndEnabled()) source->playOneShot(clip, volume);
}

void VehicleSounds::honk() { once(horn, 1.0f); }

void VehicleSounds::onCollisionEnter(Collision& c)
{
    // A glancing scrape brings many contacts: one thump a quarter second.
    const double now = engine().time().time;
    if (lastThump_ >= 0.0 && now - lastThump_ < 0.25) return;
    const float impact = glm::length(c.relativeVelocity);
    // Returns before the time is noted, so a soft touch does not silence a real impact right after
    // it.
    if (!std::isfinite(impact) || impact < minImpact) return;
    lastThump_ = now;
    // With the defaults, 6.75 m/s gives 5.25 / 10.5 = 0.5. The floor of 0.15 keeps the weakest
    // accepted hit audible.
    const float v = std::clamp((impact - minImpact) / std::max(0.1f, fullImpact - minImpact), 0.15f, 1.0f);
    once(thump, v);
}

void VehicleSounds::update()
{
    const float dt = engine().time().deltaTime;
    if (dt <= 0.0f) return;
    const glm::vec3 at = transform().position();
    const float measured = placed_ ? glm::length(at - last_) / dt : 0.0f;
    const float before = speed_;
    last_ = at;
    placed_ = true;

    float brake = 0.0f, handbrake = 0.0f;
    bool known = false;
    if (auto* c = car_.get(); c && c->isActiveAndEnabled()) {
        known = true;
        speed_ = std::abs(c->speed) / kKmh;
        brake = c->inputs.brake;
        handbrake = c->inputs.handbrake;
        // The door, as someone gets in or out (the dashboard comes on or goes off).
        if (c->dashboard) {
            const bool seated = c->dashboard->enabled();
            // The first look only records the state, so a vehicle that appears with its dashboard
            // on makes no door sound.
            if (seatKnown_ && seated != seated_) once(door, 0.9f);
            seated_ = seated;
            seatKnown_ = true;
        }
    } else if (auto* b = bike_.get(); b && b->isActiveAndEnabled()) {
        known = true;
        speed_ = std::abs(b->speed) / kKmh;
        brake = b->inputs.brake;
        handbrake = b->inputs.handbrake;
    } else if (measured < 80.0f) {                                 // more is a script placing it
        speed_ += (measured - speed_) * std::min(1.0f, 8.0f * dt); // a steadier speed than one frame's move
    }

    const double now = engine().time().time;
    // With a controller the pedals decide. Without one it is the drop in smoothed speed: 10 to 9.8
    // m/s within 1/60 s is 12 m/s2, over the default of 7.
    const bool hard = known ? (brake >= hardBrake || handbrake > 0.5f) : (before - speed_) / dt > hardSlowing;
    // Tyres that squealed a moment ago are not heard again at once (a driver
    // pumping the brake).
    const bool rested = lastSqueal_ < 0.0 || now - lastSqueal_ >= squealRest;
    // One squeal per stop: the flag holds until the speed falls below half of squealSpeed or, with
    // a controller, both brakes are eased. The release levels lie well below the trigger levels,
    // so a pedal hovering around hardBrake does not set it off repeatedly.
    if (!squealing_ && hard && rested && speed_ >= squealSpeed) {
        squealing_ = true;
        lastSqueal_ = now;
        once(squeal, std::min(1.0f, 0.5f + speed_ / 40.0f));
    } else if (squealing_ && (speed_ < 0.5f * squealSpeed || (known && brake < 0.3f && handbrake < 0.2f))) {
        squealing_ = false; // a new hard stop squeals again
    }
}

// ---------------------------------------------------------------- steps

void Footsteps::update()
{
    const float dt = engine().time().deltaTime;
    if (dt <= 0.0f) return;
    const glm::vec3 at = transform().position();
    glm::vec3 moved = at - last_;
    // Only ground distance counts, so falling or riding a lift makes no steps.
    moved.y = 0.0f;
    const float d = placed_ ? glm::length(moved) : 0.0f;
    last_ = at;
    placed_ = true;
    const float speed = d / dt;
    if (speed > maxSpeed || speed < 0.2f) {
        // Being carried discards the part of a stride already walked, while standing still keeps
        // it.
        if (speed > maxSpeed) walked_ = 0.0f;
        return;
    }
    walked_ += d;
    const float pace = cadence ? cadence() : 0.0f;
    // A cadence of 2 at 1.4 m/s gives 0.7 m a step. Without one, and with the default walkStride,
    // 4 m/s gives 1 m, held between 0.7 and 1.4.
    const float stride = pace > 0.5f ? speed / pace : std::clamp(0.25f * speed, walkStride, 2.0f * walkStride);
    if (walked_ < stride) return;
    // The remainder carries over, so the rhythm does not drift with the frame rate.
    walked_ -= stride;
    if (!stepAt || !source || !source->isActiveAndEnabled()) return;
    const Clip clip = stepAt(at - glm::vec3(0.0f, feetBelow, 0.0f));
    if (!clip) return;
    source->playOneShot(clip, volume);
    ++steps_;
}

// ---------------------------------------------------------------- beds

void AmbientBeds::fade(Bed& bed, bool on, float step, const glm::vec3& at)
{
    AudioSource* s = bed.source.get();
    if (!s) return;
    s->gameObject().transform().setPosition(at); // heard all round, where the camera is
    const float target = on ? bed.volume : 0.0f;
    // The step is a share of the bed's volume, so loud and quiet beds take equally long to rise.
    // Falling uses the current volume where that is higher, so a source left louder than its bed
    // comes down faster.
    s->volume = s->volume < target ? std::min(target, s->volume + step * bed.volume)
                                   : std::max(target, s->volume - step * std::max(bed.volume, s->volume));
    if (!s->isActiveAndEnabled() || !s->clip()) return;
    if (s->volume > 0.0f && !s->isPlaying()) {
        s->loop = true;
        s->play();
    } else if (s->volume <= 0.0f && s->isPlaying()) {
        s->stop();
    }
}

void AmbientBeds::start()
{
    // Rooms created after this are not in the list; one disabled later is still skipped, as
    // inside() checks that each time.
    for (auto* room : engine().findObjectsOfType<Indoors>()) rooms_.emplace_back(room);
    // Silent until the camera is placed: each comes in with its fade.
    for (auto& bed : areas)
        if (bed.source) bed.source->volume = 0.0f;
    for (Bed* bed : {&indoors, &outside})
        if (bed->source) bed->source->volume = 0.0f;
}

bool AmbientBeds::inRoom(const glm::vec3& p) const
{
    for (auto& r : rooms_)
        if (r && inside(*r, p)) return true;
    return false;
}

void AmbientBeds::update()
{
    const Camera* cam = Camera::active(engine());
    // Without an active camera the beds stay as they are.
    if (!cam) return;
    const glm::vec3 at = cam->gameObject().transform().position();
    int now = kOutside;
    if (inRoom(at)) {
        now = kIndoors;
    } else {
        for (std::size_t i = 0; i < areas.size(); ++i)
            if (within(areas[i].min, areas[i].max, at)) {
                now = static_cast<int>(i);
                break;
            }
    }
    current_ = now;
    // Unscaled time keeps the fades independent of the game's time scale. At 1/60 s and 2 seconds
    // the step is 1/120, a full fade in 120 frames.
    const float step = engine().time().unscaledDeltaTime / std::max(0.05f, fadeSeconds);
    // Every bed is visited each frame, since the ones left behind still have to fade out.
    for (std::size_t i = 0; i < areas.size(); ++i) fade(areas[i], now == static_cast<int>(i), step, at);
    fade(indoors, now == kIndoors, step, at);
    fade(outside, now == kOutside, step, at);
}

} // namespace kb
