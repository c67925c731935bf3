#include "content/promotion/Promotion.hpp"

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

std::optional<std::string>& listOverride()
{
    static std::optional<std::string> url;
    return url;
}

kb::RectTransform& place(kb::GameObject& go, glm::vec2 anchor, glm::vec2 center, glm::vec2 size)
{
    auto& rt = go.addComponent<kb::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(center);
    return rt;
}

kb::Text& caption(kb::Scene& s, const std::string& name, kb::GameObject& parent, const std::string& text, int size)
{
    auto& go = s.create(name, &parent);
    go.addComponent<kb::RectTransform>().stretch();
    auto& t = go.addComponent<kb::Text>();
    t.text = text;
    t.fontSize = size;
    t.alignment = kb::TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

kb::Button& labelledButton(kb::Scene& s, const std::string& name, kb::GameObject& parent, glm::vec2 anchor,
    glm::vec2 center, glm::vec2 size, const std::string& text)
{
    auto& go = s.create(name, &parent);
    place(go, anchor, center, size);
    go.addComponent<kb::Image>().color = {0.95f, 0.7f, 0.1f, 1.0f};
    caption(s, name + "Label", go, text, 20);
    return go.addComponent<kb::Button>();
}

} // namespace

void setPromotionList(std::string url) { listOverride() = std::move(url); }

std::string promotionList()
{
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
    kb::Ref<RateUsStarManager> ref(&rate);

    // Five slots: a dark square with a star that fills gold when rated.
    constexpr int kStars = 5;
    auto& row = s.create("Stars", &panel);
    place(row, {0.5f, 0.5f}, {0.0f, 10.0f}, {460.0f, 80.0f});
    for (int i = 0; i < kStars; ++i) {
        const std::string n = std::to_string(i);
        auto& slot = s.create("StarSlot" + n, &row);
        place(slot, {0.5f, 0.5f}, {static_cast<float>(i - 2) * 92.0f, 0.0f}, {76.0f, 76.0f});
        slot.addComponent<kb::Image>().color = {0.22f, 0.24f, 0.3f, 1.0f};
        auto& star = s.create("Star" + n, &slot);
        star.addComponent<kb::RectTransform>().stretch();
        auto& fill = star.addComponent<kb::Image>();
        fill.color = {1.0f, 0.78f, 0.15f, 1.0f};
        fill.raycastTarget = false;
        caption(s, "Star" + n + "Mark", slot, "\u2605", 44).color = {1.0f, 1.0f, 1.0f, 0.9f};
        slot.addComponent<kb::Button>().bind("RateUsStarManager.OnClicked", [ref, i] { ref->OnClicked(i); });
        rate.stars.push_back(&star);
    }

    // The store and the mail button share a place: only one is ever shown.
    const glm::vec2 low{0.5f, 0.0f};
    auto& store = labelledButton(s, "RateUsStore", panel, low, {150.0f, 50.0f}, {220.0f, 56.0f}, "Rate on the store");
    store.bind(rate, "Rateus", &RateUsStarManager::Rateus);
    auto& mail = labelledButton(s, "RateUsWrite", panel, low, {150.0f, 50.0f}, {220.0f, 56.0f}, "Write to us");
    mail.bind(rate, "SendEmail", &RateUsStarManager::SendEmail);
    rate.buttonRateUs = &store.gameObject();
    rate.buttonWriteUs = &mail.gameObject();

    auto& shareButton =
        labelledButton(s, "RateUsShare", panel, {1.0f, 1.0f}, {-80.0f, -40.0f}, {120.0f, 48.0f}, "Share");
    auto& share = shareButton.gameObject().addComponent<sharetext>();
    shareButton.bind(share, "shareText", &sharetext::shareText);
    return rate;
}

void buildPromotionTiles(kb::Scene& s, kb::GameObject& parent)
{
    auto tile = [&](const std::string& name, AdType type, glm::vec2 anchor, glm::vec2 center, glm::vec2 size) {
        auto& go = s.create(name, &parent);
        place(go, anchor, center, size);
        go.addComponent<kb::Image>(); // replaced by the tile's raw image when it wakes
        go.addComponent<kb::Button>();
        go.addComponent<CrossPromotionAd>().adType = type;
    };
    tile("PromoBanner", AdType::Banner, {0.5f, 0.0f}, {0.0f, 60.0f}, {640.0f, 100.0f});
    tile("PromoNative", AdType::Native, {1.0f, 0.5f}, {-130.0f, 0.0f}, {220.0f, 220.0f});
}

} // namespace kelbrook
