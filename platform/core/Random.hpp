#pragma once
// Chance for the scripts (which of a few clips to play, and the like): one
// generator per engine, seeded from the device unless a run asks for a seed,
// so that a seeded run can be played again frame for frame.
//
//   clip = clips[kb::Random::of(engine()).pick(clips.size())];

#include "platform/core/Engine.hpp"

#include <cstddef>
#include <cstdint>
#include <random>

namespace kb {

class Random : public System {
public:
    Random()
        : generator_(std::random_device{}())
    {
    }
    static Random& of(Engine& engine) { return engine.systemOrAdd<Random>(); }

    void seed(std::uint32_t value) { generator_.seed(value); }
    // 0 to n - 1; 0 when n is 0.
    std::size_t pick(std::size_t n)
    {
        if (n == 0) return 0;
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator_);
    }

private:
    std::mt19937 generator_;
};

} // namespace kb
