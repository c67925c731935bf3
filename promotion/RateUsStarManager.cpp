/*
 * Turns a press on a star into a rating, and the rating into one of two ways out: the store page
 * or a feedback mail. Waking empties the stars and hides both buttons, so neither way is offered
 * until OnClicked has accepted a star. Both ways hide the banner before handing an address to the
 * opener.
 */
#include "promotion/RateUsStarManager.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/ui/Ui.hpp"
#include "promotion/Constids.hpp"

#include <cctype>

void RateUsStarManager::awake()
{
    AdsObj = engine().findObjectOfType<kb::BannerHolder>();
    for (auto& star : stars) SetColorAlpha(*star, 0.0f);
    buttonRateUs->setActive(false);
    buttonWriteUs->setActive(false);
}

void RateUsStarManager::OnClicked(int index)
{
    if (index < 0 || index >= stars.length()) {
        engine().log().warning("RateUsStarManager.OnClicked: there is no star " + std::to_string(index) +
            " on this panel (it has " + std::to_string(stars.length()) + "); ignored");
        return;
    }
    // Every star is rewritten, so a lower second press also empties the stars above it.
    for (int i = 0; i < stars.length(); ++i) SetColorAlpha(*stars[i], i <= index ? 1.0f : 0.0f);
    const float rating = static_cast<float>(index + 1) * 0.5f;
    // With the default threshold of 2.5, index 4 rates 2.5 and offers the store, while index 3
    // rates 2.0 and offers the mail.
    const bool store = rating >= numberOfStarsToAcceptReview;
    buttonRateUs->setActive(store);
    buttonWriteUs->setActive(!store);
}

void RateUsStarManager::Rateus()
{
    AdsObj->hideBanner();
    kb::AddressOpener::of(engine()).open(Constids::storePage());
}

std::string RateUsStarManager::mailAddress() const
{
    // Subject and body are encoded: a "&", "#" or space in them would break the address.
    return "mailto:" + mailto + "?subject=" + kelbrook::percentEncode(subject) +
        "&body=" + kelbrook::percentEncode(body);
}

void RateUsStarManager::SendEmail()
{
    AdsObj->hideBanner();
    const std::string address = mailAddress();
    engine().log().info("url to open : " + address);
    kb::AddressOpener::of(engine()).open(address);
}

void RateUsStarManager::SetColorAlpha(kb::GameObject& star, float alpha)
{
    auto* image = star.getComponent<kb::Image>();
    if (!image) throw kb::MissingObject("the image of " + star.name());
    image->color.a = alpha;
}

std::string kelbrook::percentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so a byte from 128 up shifts to a digit index of 8 to 15 instead of a negative
    // one; a space, 32, becomes %20.
    for (unsigned char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
