/*
 * Builds the promotion objects of a scene: the cross-promotion and screenshot scripts, the star
 * rating panel and two advert tiles. The builders create objects, attach scripts and bind buttons
 * to them; what happens on a click is left to those scripts. The list address is read once, while
 * buildPromotion runs, so an override has to be set before that call to reach the script it
 * creates.
 */
#include "content/promotion/Promotion.hpp"

#include "content/FrontendUi.hpp"

#include "platform/core/Scene.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"
#include "promotion/CrossPromo.hpp"
#include "promotion/CrossPromotionAd.hpp"
#include "promotion/RateUsStarManager.hpp"
#include "promotion/sharetext.hpp"
#include "promotion/TakeScreenshot.hpp"

#include <cstdlib>
#include <optional>

namespace kelbrook {

namespace {

using namespace ui;

std::optional<std::string>& listOverride()
{
    // Setter and getter share this one value. Being local to the function, it is constructed on
    // first use, whatever the order of static initialisation.
    static std::optional<std::string> url;
    return url;
}

} // namespace

void setPromotionList(std::string url) { listOverride() = std::move(url); }

std::string promotionList()
{
    // The test is whether an override was set, not what it holds, so even an empty one beats the
    // environment variable and the built-in list.
    if (listOverride()) return *listOverride();
    if (const char* env = std::getenv("KELBROOK_PROMO_LIST")) return env;
    return kPromotionList;
}

void buildPromotion(kb::Scene& scene)
{
    auto& go = scene.create("Promotion");
    go.addComponent<CrossPromo>().url = promotionList();
    go.addComponent<TakeScreenshot>();
}

RateUsStarManager& buildRateUsStars(kb::Scene& s, kb::GameObject& panel)
{
    auto& rate = panel.addComponent<RateUsStarManager>();
    rate.mailto = "support@vantrello.com";
    rate.subject = "Kelbrook feedback";
    rate.body = "Hello Vantrello team,\n\nWhat I would change in Kelbrook: ";
    // The click handlers outlive this call, so they capture this ref and the slot's index by
    // value.
    kb::Ref<RateUsStarManager> ref(&rate);

    // Five slots: a dark square whose star fills gold when rated.
    constexpr int kStars = 5;
    auto& row = s.create("Stars", &panel);
    layout(row, {0.5f, 0.5f}, {0.0f, 10.0f}, {460.0f, 80.0f});
    for (int i = 0; i < kStars; ++i) {
        const std::string n = std::to_string(i);
        // Centres run from -184 to 184 in steps of 92, so 76-wide slots have gaps of 16 and span
        // 444 of the row's 460.
        auto& slot = box(s, "StarSlot" + n, row, {0.5f, 0.5f}, {static_cast<float>(i - 2) * 92.0f, 0.0f},
            {76.0f, 76.0f}, {0.2f, 0.24f, 0.34f, 1.0f})
                         .gameObject();
        auto& fill = cover(s, "Star" + n, slot, palette::gold);
        // The fill covers the slot, so it must let clicks through to the slot's button.
        fill.raycastTarget = false;
        text(s, "Star" + n + "Mark", slot, "\u2605", 48, {1.0f, 1.0f, 1.0f, 0.9f});
        slot.addComponent<kb::Button>().bind("RateUsStarManager.OnClicked", [ref, i] { ref->OnClicked(i); });
        // Pushed in slot order, to match the index each button passes to OnClicked.
        rate.stars.push_back(&fill.gameObject());
    }

    // The store and the mail button share a place: only one is ever shown.
    const glm::vec2 low{0.5f, 0.0f};
    auto& store =
        button(s, "RateUsStore", panel, low, {140.0f, 60.0f}, {240.0f, 70.0f}, "Rate on the store", palette::gold, 24);
    store.bind(rate, "Rateus", &RateUsStarManager::Rateus);
    auto& mail =
        button(s, "RateUsWrite", panel, low, {140.0f, 60.0f}, {240.0f, 70.0f}, "Write to us", palette::green, 24);
    mail.bind(rate, "SendEmail", &RateUsStarManager::SendEmail);
    rate.buttonRateUs = &store.gameObject();
    rate.buttonWriteUs = &mail.gameObject();

    auto& shareButton =
        button(s, "RateUsShare", panel, {1.0f, 1.0f}, {-75.0f, -45.0f}, {120.0f, 50.0f}, "Share", palette::blue, 22);
    auto& share = shareButton.gameObject().addComponent<sharetext>();
    shareButton.bind(share, "shareText", &sharetext::shareText);
    return rate;
}

void buildPromotionTiles(kb::Scene& s, kb::GameObject& parent)
{
    auto tile = [&](const std::string& name, AdType type, glm::vec2 anchor, glm::vec2 center, glm::vec2 size) {
        auto& go = s.create(name, &parent);
        layout(go, anchor, center, size);
        go.addComponent<kb::Image>(); // the tile makes it a raw image when it wakes
        go.addComponent<kb::Button>();
        go.addComponent<CrossPromotionAd>().adType = type;
    };
    // Clear of the advert strips at the top and bottom edges.
    tile("PromoBanner", AdType::Banner, {0.5f, 0.0f}, {0.0f, 135.0f}, {640.0f, 100.0f});
    // Its edges lie 120 to 340 below the top and 30 in from the right.
    tile("PromoNative", AdType::Native, {1.0f, 1.0f}, {-140.0f, -230.0f}, {220.0f, 220.0f});
}

} // namespace kelbrook
