#pragma once
// The first-run screens: the hints over the main menu and the level selection
// (each shown until dismissed once) and the privacy prompt of the first start.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

// The main menu's hint, on the object of mainmenu.
class OnBoardMm : public kb::Component {
public:
    kb::Ref<kb::GameObject> Onboard; // the hint overlay

    void OnBoardingM(); // shows the hint
    void hideOnbm();    // the hint's button: hides it for good ("OnBoardMm")
};

// The level selection's hint, on the object of CLManager.
class OnBoardCr : public kb::Component {
public:
    kb::Ref<kb::GameObject> Onboard;

    void OnBoardingCr();
    void hideOnbCr(); // hides it for good ("OnBoardCr")
};

// The privacy prompt. Accepted once ("PrivacyPolicy" = 1), it is never seen
// again: the object hands over to LoadingCanvas as soon as it wakes.
class PrivacyPolicy : public kb::Component {
public:
    kb::Ref<kb::GameObject> LoadingCanvas; // what follows the prompt

    void awake() override;
    void update() override; // the back key quits while the prompt is up

    void AcceptPolicy();
    void Exit();
};
