#pragma once
// The outward links in the scenes: the cross-promotion list and the
// screenshot key (one persistent object, made by the first scene), the star
// rating of a rate-us panel, and the promotion tiles.

#include <string>

namespace kb {
class GameObject;
class Scene;
} // namespace kb
class RateUsStarManager;

namespace kelbrook {

// The address of the cross-promotion list. The scene's setting is
// kPromotionList; --promo-list (setPromotionList) or $KELBROOK_PROMO_LIST
// replace it, for testing against a server of one's own.
inline constexpr const char* kPromotionList = "";
void setPromotionList(std::string url);
std::string promotionList();

// The persistent "Promotion" object: CrossPromo (with the list address) and
// TakeScreenshot (F9).
void buildPromotion(kb::Scene& scene);

// Fills a rate-us panel (a UI object of at least 620 x 340 units) with five
// stars in the middle, the store and feedback-mail buttons (one place, right
// of the lower band), and a share button at the top right, driven by a
// RateUsStarManager on the panel. The panel's title and close button are the
// caller's: the close button goes left of the lower band (x -140).
RateUsStarManager& buildRateUsStars(kb::Scene& scene, kb::GameObject& panel);

// Two promotion tiles on a canvas (or a layer as large): a banner-type tile
// low in the middle and a native-type tile high on the right, both clear of
// the advert strips.
// Both stay invisible until their picture has come; a picture is shown at
// its own size, made smaller to fit its tile's place when it is larger.
void buildPromotionTiles(kb::Scene& scene, kb::GameObject& parent);

} // namespace kelbrook
