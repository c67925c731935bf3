#pragma once
// The identifiers our ad networks know this game by. They are configuration:
// the scenes copy them into the ad managers' and holders' fields, and a
// build for another ad account changes them here. None of them is a secret.

namespace kelbrook {

// The banner-and-interstitial network.
inline constexpr const char* kAdAppId = "kelbrook-app-7301";
inline constexpr const char* kAdBannerUnit = "kelbrook-banner-top";          // the manager's banner (top of the screen)
inline constexpr const char* kAdHolderBannerUnit = "kelbrook-banner-screen"; // the scenes' banner holders
inline constexpr const char* kAdInterstitialUnit = "kelbrook-interstitial";

// The second interstitial network: the holders' placement.
inline constexpr const char* kAdSecondPlacement = "kelbrook-second-interstitial";

// The video network's game identifier.
inline constexpr const char* kAdVideoGameId = "kelbrook-video-game";

} // namespace kelbrook
