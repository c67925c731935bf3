#include "promotion/CrossPromotionAd.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/services/WebRequest.hpp"
#include "promotion/CrossPromo.hpp"

#include <algorithm>

void CrossPromotionAd::awake()
{
    // The picture comes from the network, so the tile draws a raw image: a
    // plain image on the object goes (hidden now, removed at the frame's end).
    auto& go = gameObject();
    if (auto* plain = go.getComponent<kb::Image>()) {
        plain->setEnabled(false);
        engine().destroy(plain);
    }
    auto* raw = go.getComponent<kb::RawImage>();
    Icon = raw ? raw : &go.addComponent<kb::RawImage>();
    button = go.getComponent<kb::Button>();
    Icon->raycastTarget = false;
    Icon->color.a = 0.0f;
    place_ = Icon->rectTransform().sizeDelta();
    button->bind(*this, "GameLink", &CrossPromotionAd::GameLink);
    button->interactable = false;
}

void CrossPromotionAd::start()
{
    if (!CrossPromo::ins || !CrossPromo::ins->isloaded) return;
    auto game = CrossPromo::ins->LoadGame();
    if (!game) return; // no other game: the tile stays invisible
    currentGame = *game;
    startSequence("GetTexture", GetTexture());
}

kb::Sequence CrossPromotionAd::GetTexture()
{
    auto request = kb::WebRequest::getTexture(engine(), CurrentGameAdType());
    co_await kb::waitFor(request->send());
    if (request->failed()) {
        engine().log().warning(request->error());
    } else {
        Icon->texture = request->texture();
        Icon->setNativeSize();
        fitPlace();
        Icon->raycastTarget = true;
        Icon->color.a = 1.0f;
        button->interactable = true;
        shown_ = true;
    }
    request->dispose();
}

void CrossPromotionAd::fitPlace()
{
    // A picture larger than the tile's place would cover the screen: it is
    // made smaller, keeping its shape.
    auto& rt = Icon->rectTransform();
    const glm::vec2 size = rt.sizeDelta();
    if (place_.x <= 0.0f || place_.y <= 0.0f || size.x <= 0.0f || size.y <= 0.0f) return;
    const float scale = std::min({1.0f, place_.x / size.x, place_.y / size.y});
    if (scale < 1.0f) rt.setSizeDelta(size * scale);
}

std::string CrossPromotionAd::CurrentGameAdType() const
{
    switch (adType) {
    case AdType::Banner: return currentGame.Banner;
    case AdType::Intersitital: return currentGame.Interstitial;
    case AdType::Native: return currentGame.Native;
    }
    return {};
}

void CrossPromotionAd::GameLink()
{
    if (!shown_) return; // an invisible tile takes no taps
    kb::AddressOpener::of(engine()).open(currentGame.GameLink + "&referrer=utm_source=Kelbrook");
}
