#pragma once
// mainmenu: the main menu's root object. Play goes on to the showroom; the
// menu holds three dialogs (exit, reset, rate-us), each switched on and off by
// the operations below, and the back key opens the exit dialog.

#include "frontend/BackKey.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Ui.hpp"

#include <string>

class mainmenu : public kb::Component {
public:
    kb::Ref<kb::BannerHolder> AdsObj;          // found at start: the scene's banner holder
    kb::Ref<kb::GameObject> rateuscanvas;      // the rate-us panel
    kb::Ref<kb::GameObject> startGameCanvas;   // the menu's button panel
    kb::Ref<kb::Canvas> restcan;               // the reset confirmation
    kb::Ref<kb::GameObject> loadingGameCanvas; // an overlay hidden at start
    kb::Ref<kb::Canvas> exitScreen;            // the exit confirmation
    kb::Clip sound_touch;                      // the button click

    void start() override;
    void update() override;

    void PlayLevel();
    void startGame();
    void Exiitscreen();
    void noexit();
    void Exit();
    void Resetscreen();
    void noResetscreen();
    void Reset();
    void Rateus();
    void closerateus();
    void more();
    void fb();
    void twitter();
    void yt();
    void ExitBarOpen();
    void ExitBarClose();
    void Play_ButtonClickSound();

    // The game's store page, and the maker's other games in the store.
    static std::string storePageAddress();
    static const char* moreAppsAddress();

private:
    kelbrook::BackKey back_;
};
