#pragma once
// RateUsStarManager: the star rating on a rate-us panel. Pressing a star
// fills it and the ones before it; a rating of at least
// numberOfStarsToAcceptReview offers the store button, a lower one the
// feedback-mail button, never both.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"

#include <string>

class RateUsStarManager : public kb::Component {
public:
    kb::Ref<kb::BannerHolder> AdsObj;         // found when the panel is created
    float numberOfStarsToAcceptReview = 2.5f; // rating from which the store is offered
    kb::Refs<kb::GameObject> stars;           // the rating steps, each with an image, in order
    kb::Ref<kb::GameObject> buttonRateUs;     // opens the store page
    kb::Ref<kb::GameObject> buttonWriteUs;    // opens the feedback mail
    std::string mailto, subject, body;        // the feedback mail

    void awake() override;

    // Star `index` (from 0) pressed: the rating is (index + 1) x 0.5.
    void OnClicked(int index);
    void Rateus();
    void SendEmail();
    // The alpha of the object's image colour, keeping its red, green and blue.
    void SetColorAlpha(kb::GameObject& star, float alpha);
    void Play_ButtonClickSound() {}

    // The feedback mail's address, subject and body percent-encoded.
    std::string mailAddress() const;
};

namespace kelbrook {
// Percent-encodes everything but letters, digits and "-._~", for a part of an address.
std::string percentEncode(const std::string& text);
} // namespace kelbrook
