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

#include "frontend/SavedKeys.hpp"
#include "platform/AdNetworks.hpp"
#include "platform/Engine.hpp"

#if __has_include("promotion/GoogleMobileAdsManager.hpp")
#include "promotion/GoogleMobileAdsManager.hpp"
#define KB_HAVE_BANNER_MANAGER 1
#endif
#if __has_include("promotion/VidoraAdsManager.hpp")
#include "promotion/VidoraAdsManager.hpp"
#define KB_HAVE_VIDEO_MANAGER 1
#endif
#if __has_include("story/CutSceenManager.hpp")
#include "story/CutSceenManager.hpp"
#define KB_HAVE_CUT_SCENES 1
#endif
#if __has_include("frontend/CLProgress.hpp")
#include "frontend/CLProgress.hpp"
#define KB_HAVE_PROGRESS 1
#endif
#if __has_include("frontend/watchvideo.hpp")
#include "frontend/watchvideo.hpp"
#define KB_HAVE_WATCH_VIDEO 1
#endif

#include <string>

namespace gm_links {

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
#ifdef KB_HAVE_BANNER_MANAGER
    if (auto* m = GoogleMobileAdsManager::Instance.get()) {
        m->ShowBanner();
        return;
    }
#endif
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
#ifdef KB_HAVE_BANNER_MANAGER
    if (auto* m = GoogleMobileAdsManager::Instance.get()) {
        m->ShowInterstitial();
        return;
    }
#endif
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
#ifdef KB_HAVE_VIDEO_MANAGER
    if (auto* m = VidoraAdsManager::Instance.get()) {
        m->ShowVidoraVideoAd();
        return;
    }
#endif
    skipped(gm, "there is no video ad manager", kNoVideoManager);
}

void cutScene(GameManager& gm)
{
#ifdef KB_HAVE_CUT_SCENES
    if (auto* director = gm.gameObject().getComponent<CutSceenManager>()) {
        director->cutSceen();
        return;
    }
#endif
    // A scene without cut scenes still plays: the instruction follows at once.
    gm.engine().log().warning("GameManager: no cut-scene director on " + gm.gameObject().name() +
                              "; level " + std::to_string(gm.Level) + " goes straight to its instruction");
    gm.Instruction();
}

kb::GameObject& convoyLead(GameManager& gm)
{
#ifdef KB_HAVE_CUT_SCENES
    return *gm.gameObject().component<CutSceenManager>().L5Vehicals[0];
#else
    (void)gm;
    throw kb::MissingObject(kb::describeMissing("the level-4 convoy (no cut-scene director in this build)"));
#endif
}

void updateProgress(GameManager& gm)
{
#ifdef KB_HAVE_PROGRESS
    gm.gameObject().component<CLProgress>().updateLevel(kelbrook::kQuest, gm.Level);
#else
    // Until the progress script is in: the same rule, "Quest" = level + 1,
    // "SavedQuest" raised to it.
    auto& prefs = gm.engine().prefs();
    const int next = gm.Level + 1;
    prefs.setInt(kelbrook::kQuest, next);
    if (prefs.getInt(kelbrook::kSavedQuest) < next) prefs.setInt(kelbrook::kSavedQuest, next);
#endif
}

void watchVideo(GameManager& gm)
{
#ifdef KB_HAVE_WATCH_VIDEO
    gm.gameObject().component<watchvideo>().watchVideo();
#else
    hideBanner(gm);
#endif
}

} // namespace gm_links
