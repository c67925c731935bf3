#pragma once
// The game's first screen: it holds the long-lived managers (they persist
// from here on) and goes on to the next scene as soon as it starts.

#include "platform/core/GameObject.hpp"

#include <string>

class StartupScreen : public kb::Component {
public:
    // The scene that follows; empty stays here.
    std::string nextScene;

    void start() override;
};
