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

// Fills a rate-us panel (a UI object of at least 660 x 340 units) with five
// stars, the store and feedback-mail buttons and a share button, driven by
// a RateUsStarManager on the panel. The panel's own title and close button
// are the caller's; keep the lower band free for the close button at x -150.
RateUsStarManager& buildRateUsStars(kb::Scene& scene, kb::GameObject& panel);

// Two promotion tiles on a canvas (or any UI object): a banner-type tile
// along the bottom edge and a native-type tile at the right edge. Both stay
// invisible until their picture has come.
void buildPromotionTiles(kb::Scene& scene, kb::GameObject& parent);

} // namespace kelbrook
