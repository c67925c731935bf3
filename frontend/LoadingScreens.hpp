#pragma once
// The loading bars. LaodingTheImage is the first screen's 5-second bar that
// opens MainCanvas when full; NewLoading is a quick bar of about a second;
// loadingscene adds the gameplay scene to the loading scene and waits for it.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/ui/Ui.hpp"

#include <string>

class LaodingTheImage : public kb::Component {
public:
    kb::Ref<kb::Image> Loading;         // the bar (its fill amount)
    kb::Ref<kb::GameObject> MainCanvas; // shown once the bar is full
    bool vm = false;

    void start() override;
    void update() override;
};

class NewLoading : public kb::Component {
public:
    kb::Ref<kb::Image> Loading;

    void start() override;
    void update() override;
};

class loadingscene : public kb::Component {
public:
    kb::Ref<kb::GameObject> loadobj; // the loading overlay, off once the scene is in
    kb::Ref<kb::Image> Loading;      // the bar
    std::string levelName = "Enter Scene Name";

    void start() override;
    kb::Sequence LoadScene();
};
