#pragma once
// CrossPromotionAd: a promotion tile. When it starts with a list read, it
// takes a random other game, downloads the picture for its kind of tile and
// shows it at its own size (smaller when it would not fit the tile's place);
// a tap opens that game's store page. Until the picture is there (or when
// none comes) the tile is invisible and takes no taps.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"
#include "promotion/Game.hpp"

#include <string>

enum class AdType { Banner = 0, Intersitital = 1, Native = 2 };

class CrossPromotionAd : public kb::Component {
public:
    AdType adType = AdType::Banner; // set in the scene
    kb::Ref<kb::RawImage> Icon;     // the tile's picture
    kb::Ref<kb::Button> button;     // the tile's button
    Game currentGame;               // the game the tile shows

    void awake() override;
    void start() override;

    // Opens the shown game's store page.
    void GameLink();
    // The picture address of currentGame for this tile's kind.
    std::string CurrentGameAdType() const;

private:
    kb::Sequence GetTexture();
    void fitPlace();
    bool shown_ = false;    // the picture is on the tile
    glm::vec2 place_{0.0f}; // the tile's size in the scene: the largest a picture is shown
};
