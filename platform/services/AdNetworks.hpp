#pragma once
// The advertising networks, simulated: no advert ever leaves the machine.
//
//   banners()  the banner-and-interstitial network: banner views and
//              interstitials, each loaded with an (empty) ad request
//   second()   the second interstitial network, which scenes reach through a
//              SecondInterstitialHolder
//   video()    the video network: a default and a rewarded placement
//
// Like a real network, every event comes later, never inside the call that
// caused it: it is queued and delivered on the main thread after the frame's
// late update, at the earliest in the frame after the call (a fill delay or
// an advert's running time pushes it further, in unscaled seconds).
//
// Settings (AdSettings; the command line sets them): whether a request fills
// (always, never, or after a delay), and how a full-screen advert ends when
// no player closes it (closed or finished after N seconds, skipped after N
// seconds, a video that fails to show, or waiting for the window). Internet
// reachability is Reachability's: without it every request fails.
//
// Every advert (one per load request) keeps its state and history (adverts(),
// advert(id)) and prints each change on the trace as
//   "ad <kind>#<id> <state>[ <detail>]"    kind: banner, interstitial,
//                                           second-interstitial, video
// and the networks print "ad <network> <what>[ <detail>]" (banner-network,
// second-network, video-network). The window draws visibleBanners() and
// fullscreen() and reports the player's clicks with report().

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb {

class AdNetworks;
class BannerNetwork;
class SecondNetwork;

// ---------------------------------------------------------------- settings

// Whether a load request fills.
struct AdFill {
    enum class Mode { Always, Never, After };
    Mode mode = Mode::Always;
    float seconds = 0.0f; // After: unscaled seconds until it fills

    static AdFill always() { return {}; }
    static AdFill never() { return {Mode::Never, 0.0f}; }
    static AdFill after(float s) { return {Mode::After, s}; }
};

// How a shown full-screen advert ends when no player clicks.
struct AdEnding {
    enum class Mode {
        Finish, // interstitials close, videos finish, after `seconds`
        Skip,   // interstitials close, videos are skipped, after `seconds`
        Fail,   // videos fail to show (interstitials close after `seconds`)
        Wait,   // stays on screen until the window reports a click
    };
    Mode mode = Mode::Finish;
    float seconds = 5.0f; // unscaled
};

struct AdSettings {
    AdFill banner, interstitial, second, video;
    AdEnding ending;
    bool videoPlatformSupported = true;
};

// Parses a fill setting into `into`; returns "" or the error.
//   "all" | "none" | "<seconds>"             every network
//   "banner=none,video=2.5,interstitial=all" per network (banner,
//                                            interstitial, second, video);
//   a bare mode in a list sets every network, later items override it.
std::string parseAdFill(std::string_view setting, AdSettings& into);
// Parses an ending setting: "finish[:<seconds>]", "skip[:<seconds>]",
// "fail" or "wait". Returns "" or the error.
std::string parseAdEnding(std::string_view setting, AdSettings& into);

// ---------------------------------------------------------------- adverts

enum class AdKind { Banner, Interstitial, SecondInterstitial, Video };
enum class AdSize { Banner, SmartBanner }; // SmartBanner: the full screen width
enum class AdPosition { Top, Bottom };
enum class AdState { Requested, Loaded, Failed, Shown, Hidden, Closed, Finished, Skipped, ShowFailed, Destroyed };
const char* adKindName(AdKind k);   // "banner", "interstitial", "second-interstitial", "video"
const char* adStateName(AdState s); // "requested", ..., "show-failed", "destroyed"

// One advert: what one load request brought.
struct Advert {
    int id = 0;
    AdKind kind = AdKind::Banner;
    std::string unit; // ad unit, placement
    AdState state = AdState::Requested;
    std::vector<AdState> history;
    bool loaded = false;                   // filled and not used yet
    bool visible = false;                  // a banner strip on the screen
    bool onScreen = false;                 // a full-screen advert on the screen
    bool gone = false;                     // destroyed or replaced by another load
    double endsAt = -1.0;                  // unscaled time it ends on its own; < 0: when the player closes it
    int shownOrder = 0;                    // full-screen adverts: the newest shown is on top
    AdSize size = AdSize::SmartBanner;     // banners
    AdPosition position = AdPosition::Top; // banners
    bool reached(AdState s) const;
};

enum class ShowResult { Finished, Skipped, Failed };
const char* showResultName(ShowResult r);

// An event of an advert, with handlers attached and detached by id. A
// handler attached twice runs twice.
template <class... A> class AdEvent {
public:
    using Handler = std::function<void(A...)>;
    int attach(Handler h)
    {
        handlers_.emplace_back(next_, std::move(h));
        return next_++;
    }
    void detach(int id)
    {
        std::erase_if(handlers_, [id](const auto& e) { return e.first == id; });
    }
    void detachAll() { handlers_.clear(); }
    std::size_t attached() const { return handlers_.size(); }
    // Handlers may attach and detach while it runs; one detached meanwhile
    // is not called.
    void raise(A... a)
    {
        auto copy = handlers_;
        for (auto& [id, h] : copy)
            if (isAttached(id)) h(a...);
    }

private:
    bool isAttached(int id) const
    {
        for (auto& e : handlers_)
            if (e.first == id) return true;
        return false;
    }
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 1;
};

// An ad request with no targeting and no extras.
struct AdRequest {};

// What the three advert objects share: the network they came from (gone with
// it), their ad unit, the advert of their last load and destroy. Each load is
// a new advert in place of the last; its result comes in a later frame and is
// dropped when the object was destroyed or loaded again meanwhile.
class AdObject : public std::enable_shared_from_this<AdObject> {
public:
    virtual ~AdObject();
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

    // The last load filled, and the advert is not used up or gone.
    bool isLoaded() const;
    // Takes the advert away for good; later calls do nothing.
    void destroy();
    bool destroyed() const { return destroyed_; }
    int advertId() const { return advert_; } // 0 before the first load

protected:
    AdObject(AdKind kind, Ref<AdNetworks> network, std::string unit);
    AdNetworks* network() const { return network_.get(); }
    const std::string& unit() const { return unit_; }
    // A new advert for the unit, filled as the settings' `fill` says; then
    // filled() in a later frame. Nullptr when destroyed or the network is gone.
    Advert* request(AdFill AdSettings::*fill, const std::string& detail);
    virtual void filled(bool ok, const std::string& reason) = 0;
    // Puts the loaded advert on the screen: opened() in a later frame, closed()
    // when it ends. Without a loaded advert nothing shows, and the network's
    // trace line says why. True when it showed.
    bool showFullscreen(const char* networkName);
    virtual void opened() {}
    virtual void closed() {}

private:
    AdKind kind_;
    Ref<AdNetworks> network_;
    std::string unit_;
    bool destroyed_ = false;
    int advert_ = 0;
};

// A banner of the banner-and-interstitial network. Visible unless hidden:
// once an advert has loaded into it, the strip shows.
class BannerView final : public AdObject {
public:
    void loadAd(const AdRequest& request);
    void show();
    void hide();
    // Takes the strip off the screen for good; later calls do nothing.
    void destroy();

    bool isVisible() const { return visible_; } // the view's own show/hide flag
    const std::string& unitId() const { return unit(); }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

    AdEvent<> onLoaded;
    AdEvent<const std::string&> onFailedToLoad;
    // A click on the strip would raise these; the simulation has no
    // advertiser to open, so they stay quiet.
    AdEvent<> onOpened, onClosed, onLeavingApplication;

private:
    friend class BannerNetwork;
    BannerView(Ref<AdNetworks> network, std::string unit, AdSize size, AdPosition position);
    void filled(bool ok, const std::string& reason) override;
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;
};

// An interstitial of the banner-and-interstitial network. One object loads
// again and again; each load is a new advert, used up by showing it.
class InterstitialAd final : public AdObject {
public:
    void loadAd(const AdRequest& request);
    // Shows the loaded advert; without one nothing shows (a trace line says
    // why).
    void show();

    const std::string& unitId() const { return unit(); }

    AdEvent<> onLoaded;
    AdEvent<const std::string&> onFailedToLoad;
    AdEvent<> onOpened, onClosed;
    AdEvent<> onLeavingApplication; // quiet: there is no advertiser to open

private:
    friend class BannerNetwork;
    InterstitialAd(Ref<AdNetworks> network, std::string unit);
    void filled(bool ok, const std::string& reason) override;
    void opened() override { onOpened.raise(); }
    void closed() override { onClosed.raise(); }
};

// An interstitial of the second network: load, then show once.
class SecondInterstitialAd final : public AdObject {
public:
    void load();
    // True when it showed; the advert is used up then.
    bool show();

    const std::string& placementId() const { return unit(); }

    AdEvent<> onLoaded;
    AdEvent<const std::string&> onError;
    AdEvent<> onShown, onDismissed;

private:
    friend class SecondNetwork;
    SecondInterstitialAd(Ref<AdNetworks> network, std::string placement);
    void filled(bool ok, const std::string& reason) override;
    void opened() override { onShown.raise(); }
    void closed() override { onDismissed.raise(); }
};

// ---------------------------------------------------------------- the networks

class BannerNetwork {
public:
    void initialize(const std::string& appId);
    bool initialized() const { return initialized_; }
    const std::string& appId() const { return appId_; }
    std::shared_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position);
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId);

private:
    friend class AdNetworks;
    explicit BannerNetwork(AdNetworks& n)
        : net_(&n)
    {
    }
    AdNetworks* net_;
    bool initialized_ = false;
    std::string appId_;
};

class SecondNetwork {
public:
    std::shared_ptr<SecondInterstitialAd> createInterstitial(const std::string& placementId);

private:
    friend class AdNetworks;
    explicit SecondNetwork(AdNetworks& n)
        : net_(&n)
    {
    }
    AdNetworks* net_;
};

class VideoNetwork {
public:
    static constexpr const char* kDefaultPlacement = "video";
    static constexpr const char* kRewardedPlacement = "rewardedVideo";

    bool isSupported() const;
    bool isInitialized() const { return initialized_; }
    const std::string& gameId() const { return gameId_; }
    bool testMode() const { return testMode_; }
    // Starts loading both placements. A second call is ignored.
    void initialize(const std::string& gameId, bool testMode);
    bool isReady(const std::string& placement = kDefaultPlacement) const;
    // Shows the placement's video; the result comes later through onResult.
    // A placement that isn't ready gives Failed. When the video ends, the
    // placement loads the next one.
    void show(const std::string& placement = kDefaultPlacement, std::function<void(ShowResult)> onResult = {});

private:
    friend class AdNetworks;
    explicit VideoNetwork(AdNetworks& n)
        : net_(&n)
    {
    }
    void requestPlacement(const std::string& placement);
    AdNetworks* net_;
    bool initialized_ = false;
    bool testMode_ = false;
    std::string gameId_;
    std::vector<std::pair<std::string, int>> placements_; // placement -> its current advert
};

// ---------------------------------------------------------------- the system

class AdNetworks : public System, public Object {
public:
    AdNetworks(Engine& engine, AdSettings settings = {});
    ~AdNetworks() override;
    AdNetworks(const AdNetworks&) = delete;
    AdNetworks& operator=(const AdNetworks&) = delete;

    // The engine's networks, installed with default settings when there are
    // none yet. install() sets the settings (at boot).
    static AdNetworks& of(Engine& engine);
    static AdNetworks& install(Engine& engine, AdSettings settings);

    AdSettings& settings() { return settings_; }
    BannerNetwork& banners() { return banners_; }
    SecondNetwork& second() { return second_; }
    VideoNetwork& video() { return video_; }
    Engine& engine() const { return *engine_; }
    bool internetReachable() const;

    // ---- what tests and the trace see
    // Every advert so far, oldest first; the references stay valid.
    const std::deque<Advert>& adverts() const { return adverts_; }
    const Advert* advert(int id) const;
    // The newest advert of a kind, or nullptr.
    const Advert* last(AdKind kind) const;
    // How many adverts of a kind have reached a state.
    int count(AdKind kind, AdState state) const;
    std::size_t pendingEvents() const { return pending_.size(); }

    // ---- what the window draws
    struct VisibleBanner {
        int id;
        AdPosition position;
        AdSize size;
        std::string unit;
    };
    struct VisibleFullscreen {
        int id;
        AdKind kind; // Interstitial, SecondInterstitial or Video
        std::string unit;
        std::optional<float> remainingSeconds; // none: until the player closes it
    };
    std::vector<VisibleBanner> visibleBanners() const;
    bool bannerShown() const { return !visibleBanners().empty(); }
    // The full-screen advert on top. While one is up the engine is suspended
    // (game time and sound hold, the time scale keeps its value; see
    // Engine::setSuspended), as a phone suspends the game behind it; a second
    // one may come up over the first, each ends on its own, and the game goes
    // on when the last is gone.
    std::optional<VisibleFullscreen> fullscreen() const;
    int fullscreenCount() const;

    enum class Click {
        Close,  // the close button: an interstitial closes, a video counts as skipped
        Skip,   // a video's skip button
        Finish, // a video played to its end
    };
    // The player's click on an advert on the screen; its events follow in a
    // later frame. False when that advert isn't on the screen.
    bool report(int advertId, Click click);

    void afterLateUpdate() override;

private:
    friend class AdObject;
    friend class BannerView;
    friend class BannerNetwork;
    friend class SecondNetwork;
    friend class VideoNetwork;

    Advert& newAdvert(AdKind kind, const std::string& unit, const std::string& detail);
    Advert* find(int id);
    void setState(Advert& a, AdState s, const std::string& detail = {});
    void retire(int id); // destroyed or replaced
    // Queue f for delivery `delay` unscaled seconds from now, at the earliest
    // in the next frame.
    void post(float delay, std::function<void()> f);
    // Runs the request's fill: onLoaded(true, "") or (false, reason) later.
    void fill(Advert& a, const AdFill& how, std::function<void(bool, const std::string&)> done);
    // Puts a full-screen advert on; `ended` runs with the way it ended.
    void putOnScreen(Advert& a, std::function<void(AdState)> ended);
    void endFullscreen(int id, AdState how);
    void traceLine(const std::string& text);

    Engine* engine_;
    AdSettings settings_;
    BannerNetwork banners_;
    SecondNetwork second_;
    VideoNetwork video_;
    std::deque<Advert> adverts_;
    struct Pending {
        int frame;
        double at;
        std::uint64_t order;
        std::function<void()> run;
    };
    std::vector<Pending> pending_;
    std::uint64_t order_ = 0;
    int shownCount_ = 0;
    struct Ender {
        int id;
        std::function<void(AdState)> ended;
    };
    std::vector<Ender> enders_;
};

// ---------------------------------------------------------------- holders

// The banner holder a scene carries: each request puts up a new banner view
// of its unit; hide takes the current one down. Its banner goes with it.
class BannerHolder : public Component {
public:
    std::string bannerUnitId;
    AdSize size = AdSize::SmartBanner;
    AdPosition position = AdPosition::Bottom;

    // Discards any earlier banner view, creates a new one and loads it.
    void requestBanner();
    // Hides the current banner view; nothing happens without one.
    void hideBanner();
    const std::shared_ptr<BannerView>& bannerView() const { return view_; }

    void onDestroy() override;

private:
    std::shared_ptr<BannerView> view_;
};

// The second network's interstitial holder: load an interstitial for its
// placement, show it once it has loaded (then it is used up).
class SecondInterstitialHolder : public Component {
public:
    std::string placementId;

    void load();
    // Shows the loaded interstitial; nothing happens without one.
    void show();
    bool isLoaded() const { return ad_ && ad_->isLoaded(); }
    const std::shared_ptr<SecondInterstitialAd>& interstitial() const { return ad_; }

    void onDestroy() override;

private:
    std::shared_ptr<SecondInterstitialAd> ad_;
};

} // namespace kb
