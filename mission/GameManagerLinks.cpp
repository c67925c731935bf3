// GameManager's calls into the ad managers, the cut-scene director and the
// progress scripts.
//
// A missing ad holder or manager never stops the level: adverts are extras,
// so the call is skipped with one warning per kind of call. A scene without a
// cut-scene director goes straight to the instruction. A missing progress or
// watch-video script is a missing object of the scene and stops the
// operation, as every other missing object does.

#include "mission/GameManagerLinks.hpp"

#include "mission/GameManager.hpp"

#include "frontend/CLProgress.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/watchvideo.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"
#include "story/CutSceenManager.hpp"

#include <string>

namespace kelbrook::gm_links {

namespace {
enum : std::uint8_t { kNoBannerManager = 1, kNoBannerHolder = 2, kNoSecondHolder = 4, kNoVideoManager = 8 };
// One warning per kind of skipped call and controller.
void skipped(GameManager& gm, const char* what, std::uint8_t kind)
{
    if (gm.adWarnings & kind) return;
    gm.adWarnings |= kind;
    gm.engine().log().warning(std::string("GameManager: ") + what + "; the advert is skipped");
}
} // namespace

void showBannerAtStart(GameManager& gm)
{
    if (auto* m = GoogleMobileAdsManager::Instance.get()) {
        m->ShowBanner();
        return;
    }
    skipped(gm, "there is no banner-and-interstitial manager", kNoBannerManager);
}

void findAdHolders(GameManager& gm)
{
    gm.AdsObj = gm.engine().findObjectOfType<kb::BannerHolder>();
    gm.fbads = gm.engine().findObjectOfType<kb::SecondInterstitialHolder>();
    if (gm.fbads)
        gm.fbads->load();
    else
        skipped(gm, "the scene has no second-network interstitial holder", kNoSecondHolder);
    if (!gm.AdsObj) skipped(gm, "the scene has no banner holder", kNoBannerHolder);
}

void requestBanner(GameManager& gm)
{
    if (gm.AdsObj)
        gm.AdsObj->requestBanner();
    else
        skipped(gm, "the scene has no banner holder", kNoBannerHolder);
}

void hideBanner(GameManager& gm)
{
    if (gm.AdsObj)
        gm.AdsObj->hideBanner();
    else
        skipped(gm, "the scene has no banner holder", kNoBannerHolder);
}

void showFirstInterstitial(GameManager& gm)
{
    if (auto* m = GoogleMobileAdsManager::Instance.get()) {
        m->ShowInterstitial();
        return;
    }
    skipped(gm, "there is no banner-and-interstitial manager", kNoBannerManager);
}

void showSecondInterstitial(GameManager& gm)
{
    if (gm.fbads)
        gm.fbads->show();
    else
        skipped(gm, "the scene has no second-network interstitial holder", kNoSecondHolder);
}

void showVideoAd(GameManager& gm)
{
    if (auto* m = VidoraAdsManager::Instance.get()) {
        m->ShowVidoraVideoAd();
        return;
    }
    skipped(gm, "there is no video ad manager", kNoVideoManager);
}

void cutScene(GameManager& gm)
{
    if (auto* director = gm.gameObject().getComponent<CutSceenManager>()) {
        director->cutSceen();
        return;
    }
    // A scene without cut scenes still plays: the instruction follows at once.
    gm.engine().log().warning("GameManager: no cut-scene director on " + gm.gameObject().name() + "; level " +
        std::to_string(gm.Level) + " goes straight to its instruction");
    gm.Instruction();
}

kb::GameObject& convoyLead(GameManager& gm) { return *gm.gameObject().component<CutSceenManager>().L5Vehicals[0]; }

void updateProgress(GameManager& gm)
{
    gm.gameObject().component<CLProgress>().updateLevel(kelbrook::kQuest, gm.Level);
}

void watchVideo(GameManager& gm) { gm.gameObject().component<watchvideo>().watchVideo(); }

} // namespace kelbrook::gm_links
