#pragma once
// What GameManager asks of its neighbours: the ad managers and holders, the
// cut-scene director, the progress and watch-video scripts on its object.
// One place, so each operation of the controller reads as its steps.

namespace kb {
class GameObject;
}
class GameManager;

namespace kelbrook::gm_links {

// The banner of the banner-and-interstitial manager, shown when the scene starts.
void showBannerAtStart(GameManager& gm);
// AdsObj and fbads from the scene; fbads loads an interstitial.
void findAdHolders(GameManager& gm);
// The banner holder's two operations.
void requestBanner(GameManager& gm);
void hideBanner(GameManager& gm);
// Full-screen adverts: the first network's interstitial, the second
// network's (through fbads), and a video.
void showFirstInterstitial(GameManager& gm);
void showSecondInterstitial(GameManager& gm);
void showVideoAd(GameManager& gm);
// cutSceen of the CutSceenManager on the controller's object.
void cutScene(GameManager& gm);
// The lead vehicle of the level-4 convoy, L5Vehicals[0] of the CutSceenManager.
kb::GameObject& convoyLead(GameManager& gm);
// updateLevel of the CLProgress on the controller's object, with "Quest" and Level.
void updateProgress(GameManager& gm);
// watchVideo of the watchvideo script on the controller's object.
void watchVideo(GameManager& gm);

} // namespace kelbrook::gm_links
