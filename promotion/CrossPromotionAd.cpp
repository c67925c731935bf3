#include "promotion/CrossPromotionAd.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/services/WebRequest.hpp"
#include "promotion/CrossPromo.hpp"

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
        Icon->raycastTarget = true;
        Icon->color.a = 1.0f;
        button->interactable = true;
        shown_ = true;
    }
    request->dispose();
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
