// Adverts: the simulated networks (queued events, fill, endings, the
// screen), the scenes' holders, and the two ad managers (single instances,
// start-up order, the interstitial fallbacks, reload after close, offline).

#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace kb;

namespace {

// Time step handed to the engine by the tests that step one, so a span converts to a frame count:
// 0.5 s is 30 frames and 2.9 s is 174.
constexpr float kFrame = 1.0f / 60.0f;

// Gives each test a fresh engine and records its trace and log. Tests that walk a table of cases
// build a further engine per case instead, so that adverts, settings and log lines of one case
// can't leak into the next.
struct AdsTest : ::testing::Test {
    std::vector<std::string> lines; // the trace, "f=<frame> <kind> <text>"
    // Declared before the engine, like the trace above, and so destroyed after it: the callbacks
    // set in the constructor write here through this for as long as the engine lives.
    std::vector<std::pair<LogLevel, std::string>> logged;
    Engine engine{EngineConfig{.trace = true, .logToStderr = false}};
    // Bound from the engine, so it has to stay declared after it; members are initialised in the
    // order of declaration.
    AdNetworks& ads = AdNetworks::of(engine);

    AdsTest()
    {
        // Cuts whatever stands in front of "f=", so stored lines begin with the frame number.
        // frameOf relies on that when it reads the number from the third character on.
        engine.setTrace([this](const std::string& l) { lines.push_back(l.substr(l.find("f="))); });
        engine.log().addSink([this](LogLevel level, const std::string& l) { logged.emplace_back(level, l); });
    }
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Rounds instead of truncating: the float quotient may land just under a whole number, and a
    // cast alone would then run one frame too few.
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kFrame))); }
    void offline(bool off = true) { Reachability::of(engine).setReachable(!off); }
    // The "ad" lines of the trace without their frame, in order.
    std::vector<std::string> adLines() const
    {
        std::vector<std::string> out;
        for (auto& l : lines) {
            // The spaces on both sides make this match the kind column and not a word that merely
            // contains "ad". Skipping the four characters turns "f=3 ad banner#1 loaded" into
            // "banner#1 loaded".
            auto at = l.find(" ad ");
            if (at != std::string::npos) out.push_back(l.substr(at + 4));
        }
        return out;
    }
    // The frame of the first trace line that ends with this text; -1 when none.
    int frameOf(const std::string& text) const
    {
        // Compares the end of the line, so the text has to run to the line's last character; a
        // request must be given with its unit. stoi starts after "f=" and stops at the space, so
        // "f=12 ad ..." gives 12.
        for (auto& l : lines)
            if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
                return std::stoi(l.substr(2));
        return -1;
    }
    // The index of the first trace line that holds this text; -1 when none.
    int indexOf(const std::string& text) const
    {
        // Matches anywhere in the line, unlike frameOf. Comparing two indexes gives the order of
        // events even when both fall in the same frame, where frame numbers would be equal.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    bool loggedLine(LogLevel level, const std::string& text) const
    {
        for (auto& [l, t] : logged)
            if (l == level && t == text) return true;
        return false;
    }
    int loggedCount(const std::string& text) const
    {
        // Counts whole-text matches at whatever level they were logged, while loggedLine wants the
        // level to match too.
        int n = 0;
        for (auto& e : logged) n += e.second == text;
        return n;
    }
    void boot(const std::string& name, SceneBuilder b)
    {
        engine.registerScene(name, std::move(b));
        engine.bootScene(name);
    }
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- the networks

TEST_F(AdsTest, EventsComeInALaterFrameNeverInsideTheCall)
{
    // A script loads in its update of frame N; the loaded event comes after
    // the late update of frame N + 1.
    struct Loader : Component {
        std::shared_ptr<InterstitialAd> ad;
        int loadFrame = -1, loadedFrame = -1;
        bool loadedInsideCall = false;
        void update() override
        {
            // Keeps the script to a single request; without this guard the second frame's update
            // would replace the advert and overwrite loadFrame.
            if (ad) return;
            ad = AdNetworks::of(engine()).banners().createInterstitial("unit-a");
            // Attached before loadAd, so an event raised inside the call would be caught and would
            // set loadedFrame too early.
            ad->onLoaded.attach([this] { loadedFrame = engine().time().frameCount; });
            loadFrame = engine().time().frameCount;
            ad->loadAd(AdRequest{});
            // Looks at both signs of an early load, the callback having run and the advert's own
            // state, because either one alone could change inside the call.
            loadedInsideCall = loadedFrame >= 0 || ad->isLoaded();
        }
    };
    boot("S", [](Scene& s) { s.create("L").addComponent<Loader>(); });
    auto& l = *engine.activeScene()->find("L")->getComponent<Loader>();
    // This frame runs the update that sends the request. The event is still outstanding when the
    // frame ends, and the second step below delivers it.
    frames();
    EXPECT_FALSE(l.loadedInsideCall);
    EXPECT_EQ(l.loadedFrame, -1);
    frames();
    EXPECT_EQ(l.loadedFrame, l.loadFrame + 1);
    EXPECT_TRUE(l.ad->isLoaded());
    EXPECT_EQ(adLines(), (Lines{"interstitial#1 requested unit-a", "interstitial#1 loaded"}));
}

TEST(AdObjects, OutliveTheirNetworkHarmlessly)
{
    // A script may keep its advert objects past the engine (a static, say):
    // every call on them then does nothing, and their destruction is quiet.
    std::shared_ptr<BannerView> banner;
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<SecondInterstitialAd> second;
    {
        // The engine lives in this inner block while the three pointers stand outside it, so the
        // closing brace destroys the networks and leaves the advert objects alive.
        Engine engine{EngineConfig{.logToStderr = false}};
        auto& ads = AdNetworks::of(engine);
        banner = ads.banners().createBanner("b", AdSize::SmartBanner, AdPosition::Top);
        interstitial = ads.banners().createInterstitial("i");
        second = ads.second().createInterstitial("s");
        banner->loadAd(AdRequest{});
        interstitial->loadAd(AdRequest{});
        second->load();
        for (int i = 0; i < 3; ++i) engine.step(kFrame);
        ASSERT_TRUE(banner->isLoaded() && interstitial->isLoaded() && second->isLoaded());
    }
    // These were true just before the block ended, so isLoaded has to notice that the network is
    // gone and not answer from a remembered state.
    EXPECT_FALSE(banner->isLoaded());
    EXPECT_FALSE(interstitial->isLoaded());
    EXPECT_FALSE(second->isLoaded());
    banner->loadAd(AdRequest{});
    banner->show();
    banner->hide();
    interstitial->loadAd(AdRequest{});
    interstitial->show();
    second->load();
    EXPECT_FALSE(second->show());
    // Losing the network doesn't count as being destroyed. The flag turns true through an explicit
    // destroy, which still works with no engine behind it.
    EXPECT_FALSE(banner->destroyed());
    banner->destroy();
    EXPECT_TRUE(banner->destroyed());
    banner.reset();
    interstitial.reset();
    second.reset();
}

// One request to the second network and what should become of it. The two times bracket the fill:
// not yet loaded at notBefore, loaded at loadedBy.
struct FillCase {
    const char* name;
    AdFill fill;
    bool online;
    std::string unit;
    float loadedBy;  // seconds after the request by which it has loaded; < 0: never
    float notBefore; // still not loaded this many seconds after the request
    // Text expected from onError, or nullptr when the request should fill; it also decides whether
    // the advert ends as Failed or Loaded.
    const char* failure;
};

TEST_F(AdsTest, FillSettingsDecideWhetherAndWhenARequestFills)
{
    const FillCase cases[] = {
        {"every request fills", AdFill::always(), true, "u", kFrame, 0.0f, nullptr},
        {"nothing fills", AdFill::never(), true, "u", -1, 0, "no fill"},
        {"fills after 2 seconds", AdFill::after(2.0f), true, "u", 2.0f + 2 * kFrame, 1.9f, nullptr},
        {"offline", AdFill::always(), false, "u", -1, 0, "network error"},
        {"no unit configured", AdFill::always(), true, "", -1, 0, "no ad unit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e{EngineConfig{.logToStderr = false}};
        auto& net = AdNetworks::of(e);
        // Sets the fill of the second network alone, since that is where this advert comes from.
        // It has to be in place before load, as does the reachability below.
        net.settings().second = c.fill;
        Reachability::of(e).setReachable(c.online);
        auto ad = net.second().createInterstitial(c.unit);
        std::string error;
        int loaded = 0;
        ad->onLoaded.attach([&] { ++loaded; });
        ad->onError.attach([&](const std::string& m) { error = m; });
        ad->load();
        auto run = [&](float s) {
            for (int i = 0; i < static_cast<int>(std::lround(s / kFrame)); ++i) e.step(kFrame);
        };
        // With a notBefore of 0 this runs no frames, so the check after it looks at the moment
        // right after the call. For the two-second fill it runs 114 frames.
        run(c.notBefore);
        EXPECT_FALSE(ad->isLoaded());
        // Runs the rest of the span: for the two-second fill 8 more frames, 122 in all against the
        // 120 of the delay. Cases that should not load get five seconds, so a late fill would show
        // up.
        run((c.loadedBy < 0 ? 5.0f : c.loadedBy) - c.notBefore);
        EXPECT_EQ(ad->isLoaded(), c.loadedBy >= 0);
        EXPECT_EQ(loaded, c.loadedBy >= 0 ? 1 : 0);
        EXPECT_EQ(error, c.failure ? c.failure : "");
        // The record is looked up by id to check that a request which came to nothing ends as
        // Failed and isn't left standing as Requested.
        const Advert* a = net.advert(ad->advertId());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->state, c.failure ? AdState::Failed : AdState::Loaded);
    }
}

// Time scale 0 stops scaled time, so a countdown run on it would never end. The advert has to
// count real frame time, or a paused game would stay behind it for good.
TEST_F(AdsTest, AnInterstitialOpensThenClosesAfterUnscaledSecondsEvenWhilePaused)
{
    ads.settings().ending = {AdEnding::Mode::Finish, 2.0f};
    auto ad = ads.banners().createInterstitial("unit-i");
    Lines events;
    ad->onOpened.attach([&] { events.push_back("opened"); });
    ad->onClosed.attach([&] { events.push_back("closed"); });
    ad->loadAd(AdRequest{});
    frames();
    engine.setTimeScale(0.0f); // the game is paused behind the advert
    ad->show();
    EXPECT_FALSE(ad->isLoaded()); // used up
    EXPECT_TRUE(events.empty());
    // The advert is on the screen as soon as show returns, with its full two seconds left,
    // although onOpened has not run yet; that event waits for the next frame.
    auto up = ads.fullscreen();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->kind, AdKind::Interstitial);
    ASSERT_TRUE(up->remainingSeconds);
    EXPECT_NEAR(*up->remainingSeconds, 2.0f, 1e-4);
    seconds(1.0f);
    EXPECT_EQ(events, (Lines{"opened"}));
    // Asks the network again for the current countdown. The tolerance of two frames allows for the
    // frame in which counting starts and for float rounding.
    EXPECT_NEAR(*ads.fullscreen()->remainingSeconds, 1.0f, 2 * kFrame);
    // Makes 121 frames since the show against the 120 of the ending, so the closing has one frame
    // of room.
    seconds(1.0f + kFrame);
    EXPECT_EQ(events, (Lines{"opened", "closed"}));
    EXPECT_FALSE(ads.fullscreen());
    EXPECT_EQ(adLines(),
        (Lines{"interstitial#1 requested unit-i", "interstitial#1 loaded", "interstitial#1 shown for 2s",
            "interstitial#1 closed"}));
    // Shown once: a second show is refused.
    ad->show();
    EXPECT_EQ(adLines().back(), "banner-network refused show interstitial#1: not loaded");
}

// An ending setting as text, the result the show callback should have received, and the state name
// of the advert. An empty result means that the video is still on the screen and the callback has
// not run.
struct EndingCase {
    const char* setting;
    std::optional<ShowResult> result; // after 1.5 seconds
    const char* lastState;
};

TEST_F(AdsTest, TheEndingSettingReachesEveryVideoResult)
{
    const EndingCase cases[] = {
        {"finish:1", ShowResult::Finished, "finished"},
        {"skip:1", ShowResult::Skipped, "skipped"},
        {"fail", ShowResult::Failed, "show-failed"},
        {"wait", std::nullopt, "shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Engine e{EngineConfig{.logToStderr = false}};
        auto& net = AdNetworks::of(e);
        ASSERT_EQ(parseAdEnding(c.setting, net.settings()), "");
        // Initialising also requests the videos, so one frame later the rewarded placement is
        // ready without a separate load call.
        net.video().initialize("game", true);
        e.step(kFrame);
        ASSERT_TRUE(net.video().isReady(VideoNetwork::kRewardedPlacement));
        std::optional<ShowResult> got;
        net.video().show(VideoNetwork::kRewardedPlacement, [&](ShowResult r) { got = r; });
        EXPECT_FALSE(got); // never inside the call
        // The id is taken while this video is the latest one. Once it ends the placement requests
        // its next video, and last would then return that one.
        const int shownId = net.last(AdKind::Video)->id;
        // 90 frames are 1.5 seconds, past the one-second endings of the finish and skip cases,
        // while "wait" has to outlast them.
        for (int i = 0; i < 90; ++i) e.step(kFrame);
        EXPECT_EQ(got, c.result);
        EXPECT_STREQ(adStateName(net.advert(shownId)->state), c.lastState);
    }
}

TEST_F(AdsTest, TheWindowEndsAWaitingVideoAndThePlacementLoadsTheNext)
{
    ASSERT_EQ(parseAdEnding("wait", ads.settings()), "");
    ads.video().initialize("game", false);
    frames();
    std::vector<ShowResult> results;
    ads.video().show(VideoNetwork::kDefaultPlacement, [&](ShowResult r) { results.push_back(r); });
    // Ten seconds, twice the five of the default ending, so the video is still up because it waits
    // and not because its time hasn't come.
    frames(600);
    auto up = ads.fullscreen();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->kind, AdKind::Video);
    EXPECT_EQ(up->unit, "video");
    EXPECT_FALSE(up->remainingSeconds); // until the player closes it
    // Called without a placement, isReady answers for the default one. The rewarded video is still
    // loaded at this point, as it is shown further down.
    EXPECT_FALSE(ads.video().isReady());
    std::optional<ShowResult> shownAgain;
    ads.video().show(VideoNetwork::kDefaultPlacement, [&](ShowResult r) { shownAgain = r; });
    frames();
    EXPECT_EQ(shownAgain, ShowResult::Failed); // the one on the screen is used up
    EXPECT_EQ(adLines().back(), "video-network refused show video: not ready");
    // The game runs on under the advert: another one comes up over it.
    std::optional<ShowResult> other;
    ads.video().show(VideoNetwork::kRewardedPlacement, [&](ShowResult r) { other = r; });
    // Full-screen adverts stack: both are up, fullscreen returns the newest, and closing that one
    // brings the first back with its id unchanged.
    EXPECT_EQ(ads.fullscreenCount(), 2);
    EXPECT_EQ(ads.fullscreen()->unit, "rewardedVideo");
    EXPECT_TRUE(ads.report(ads.fullscreen()->id, AdNetworks::Click::Close));
    frames();
    EXPECT_EQ(other, ShowResult::Skipped); // closing a video skips it
    EXPECT_EQ(ads.fullscreen()->id, up->id);

    // report takes the advert off at once or refuses with false, but the show callback is queued
    // like the other events, so results stays empty until the next frame.
    EXPECT_TRUE(ads.report(up->id, AdNetworks::Click::Finish));
    EXPECT_TRUE(results.empty());
    frames();
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished}));
    EXPECT_FALSE(ads.report(up->id, AdNetworks::Click::Close)); // no longer on the screen
    EXPECT_FALSE(ads.video().isReady());                        // the next one was requested just now
    frames();
    EXPECT_TRUE(ads.video().isReady());
    // count tallies adverts that have been in a state, not those in it now. Initialising requested
    // one video for each of the two placements and each ending requested one more, which makes 4;
    // the refused show added none.
    EXPECT_EQ(ads.count(AdKind::Video, AdState::Requested), 4);
}

TEST_F(AdsTest, ABannerHolderReplacesItsViewOnEveryRequestAndHidesIt)
{
    boot("S", [](Scene& s) { s.create("Holder").addComponent<BannerHolder>().bannerUnitId = "strip"; });
    auto& holder = *engine.findObjectOfType<BannerHolder>();
    holder.hideBanner(); // no view yet: nothing happens
    holder.requestBanner();
    frames();
    // Remembered before the second request, which gives the holder a new view and so a new advert
    // id.
    const int first = holder.bannerView()->advertId();
    holder.requestBanner();
    // The old banner goes inside the call, with no frame in between; otherwise two strips could be
    // on the screen until the new one has loaded.
    EXPECT_TRUE(ads.advert(first)->gone);
    frames();
    ASSERT_EQ(ads.visibleBanners().size(), 1u);
    EXPECT_EQ(ads.visibleBanners()[0].id, holder.bannerView()->advertId());
    EXPECT_EQ(ads.visibleBanners()[0].position, AdPosition::Bottom);
    holder.hideBanner();
    EXPECT_FALSE(ads.bannerShown());
    EXPECT_EQ(adLines(),
        (Lines{"banner#1 requested strip bottom", "banner#1 loaded", "banner#1 shown", "banner#1 destroyed",
            "banner#2 requested strip bottom", "banner#2 loaded", "banner#2 shown", "banner#2 hidden"}));
    // Its banner goes with the holder's scene.
    holder.requestBanner();
    frames();
    EXPECT_TRUE(ads.bannerShown());
    engine.registerScene("Next", [](Scene&) {});
    // The switch takes effect after a frame, so the banner is checked after the step. Destroying
    // the holder with its scene has to take down the view, or the strip would stay over the next
    // scene.
    engine.loadScene("Next");
    frames();
    EXPECT_FALSE(ads.bannerShown());
    EXPECT_EQ(adLines().back(), "banner#3 destroyed");
}

TEST_F(AdsTest, TheSecondNetworkHolderShowsALoadedInterstitialOnce)
{
    // A short ending: the 36 frames run below pass the 30 of the half second, so the advert has
    // closed by itself before the last show.
    ads.settings().ending = {AdEnding::Mode::Finish, 0.5f};
    boot("S", [](Scene& s) { s.create("Holder").addComponent<SecondInterstitialHolder>().placementId = "p2"; });
    auto& holder = *engine.findObjectOfType<SecondInterstitialHolder>();
    holder.show(); // nothing requested yet
    holder.load();
    holder.show(); // not loaded yet
    EXPECT_FALSE(ads.fullscreen());
    frames();
    holder.show();
    ASSERT_TRUE(ads.fullscreen());
    EXPECT_EQ(ads.fullscreen()->kind, AdKind::SecondInterstitial);
    seconds(0.6f);
    holder.show(); // used up
    // The refusals tell the cases apart: with no request there is no advert to number, while a
    // requested or used-up one is named by its number and called not loaded.
    EXPECT_EQ(adLines(),
        (Lines{"second-network refused show second-interstitial: nothing requested",
            "second-interstitial#1 requested p2", "second-network refused show second-interstitial#1: not loaded",
            "second-interstitial#1 loaded", "second-interstitial#1 shown for 0.5s", "second-interstitial#1 closed",
            "second-network refused show second-interstitial#1: not loaded"}));
}

// The opposite of the banner's rule: a full-screen advert belongs to the screen and not to the
// holder, so it has to outlive the scene and still close when its time is up.
TEST_F(AdsTest, AFullScreenAdvertPlaysOnWhenItsHolderSceneIsUnloaded)
{
    ads.settings().ending = {AdEnding::Mode::Finish, 1.0f};
    engine.registerScene("Loading", [](Scene&) {});
    boot("Gameplay", [](Scene& s) { s.create("Holder").addComponent<SecondInterstitialHolder>().placementId = "p2"; });
    engine.findObjectOfType<SecondInterstitialHolder>()->load();
    frames();
    // A restart: load the next scene, then show (the switch comes after the frame).
    engine.loadScene("Loading");
    // The holder can still be found because the requested switch hasn't happened yet. After the
    // next frame it is gone with its scene, and the advert is left to the network.
    engine.findObjectOfType<SecondInterstitialHolder>()->show();
    frames();
    EXPECT_EQ(engine.activeScene()->name(), "Loading");
    ASSERT_TRUE(ads.fullscreen());
    seconds(1.1f);
    EXPECT_FALSE(ads.fullscreen());
    EXPECT_EQ(ads.last(AdKind::SecondInterstitial)->state, AdState::Closed);
}

// A fill setting, whether it should parse, and the mode each kind should have afterwards. For
// rejected text the modes are the defaults, which shows that a failed parse changes nothing.
struct ParseCase {
    const char* setting;
    bool ok;
    AdFill::Mode banner, interstitial, second, video;
    float videoSeconds;
};

TEST_F(AdsTest, FillAndEndingSettingsParseOrSayWhatIsWrong)
{
    using M = AdFill::Mode;
    // A bare word or number applies to all four kinds, and a later named entry overrides it:
    // "none,video=3" leaves three kinds at Never and the video at After 3. A delay of 0 becomes
    // Always. "none," is refused whole, although its first entry is valid.
    const ParseCase fills[] = {
        {"all", true, M::Always, M::Always, M::Always, M::Always, 0},
        {"none", true, M::Never, M::Never, M::Never, M::Never, 0},
        {"2.5", true, M::After, M::After, M::After, M::After, 2.5f},
        {"0", true, M::Always, M::Always, M::Always, M::Always, 0},
        {"none,video=3", true, M::Never, M::Never, M::Never, M::After, 3},
        {"banner=none, interstitial=all", true, M::Never, M::Always, M::Always, M::Always, 0},
        {"video=-1", false, M::Always, M::Always, M::Always, M::Always, 0},
        {"radio=none", false, M::Always, M::Always, M::Always, M::Always, 0},
        {"sometimes", false, M::Always, M::Always, M::Always, M::Always, 0},
        {"none,", false, M::Always, M::Always, M::Always, M::Always, 0},
        {"inf", false, M::Always, M::Always, M::Always, M::Always, 0},
        {"", false, M::Always, M::Always, M::Always, M::Always, 0},
    };
    for (const auto& c : fills) {
        SCOPED_TRACE(c.setting);
        // Default settings for every case, so that values left by an earlier case can't pass for
        // the result of this one.
        AdSettings s;
        std::string err = parseAdFill(c.setting, s);
        EXPECT_EQ(err.empty(), c.ok) << err;
        EXPECT_EQ(s.banner.mode, c.banner);
        EXPECT_EQ(s.interstitial.mode, c.interstitial);
        EXPECT_EQ(s.second.mode, c.second);
        EXPECT_EQ(s.video.mode, c.video);
        EXPECT_FLOAT_EQ(s.video.seconds, c.videoSeconds);
    }
    struct EndCase {
        const char* setting;
        bool ok;
        AdEnding::Mode mode;
        float seconds;
    };
    // The default is Finish after 5 seconds. A mode without a number keeps the 5, "fail" takes no
    // number at all, and rejected text leaves both mode and seconds as they were.
    const EndCase endings[] = {
        {"finish", true, AdEnding::Mode::Finish, 5},
        {"finish:2", true, AdEnding::Mode::Finish, 2},
        {"skip:0.5", true, AdEnding::Mode::Skip, 0.5f},
        {"fail", true, AdEnding::Mode::Fail, 5},
        {"wait", true, AdEnding::Mode::Wait, 5},
        {"fail:2", false, AdEnding::Mode::Finish, 5},
        {"finish:", false, AdEnding::Mode::Finish, 5},
        {"finish:x", false, AdEnding::Mode::Finish, 5},
        {"close", false, AdEnding::Mode::Finish, 5},
    };
    for (const auto& c : endings) {
        SCOPED_TRACE(c.setting);
        AdSettings s;
        std::string err = parseAdEnding(c.setting, s);
        EXPECT_EQ(err.empty(), c.ok) << err;
        EXPECT_EQ(s.ending.mode, c.mode);
        EXPECT_FLOAT_EQ(s.ending.seconds, c.seconds);
    }
}

// ---------------------------------------------------------------- the managers

struct SceneParts {
    // Callers fill this by position, so the order matters: {true, false, true, true} is a scene
    // without the video manager. Reordering these fields would silently change what those tests
    // build.
    bool bannerManager = true, videoManager = true, bannerHolder = true, secondHolder = true;
};

SceneBuilder adScene(SceneParts p = {})
{
    // Copies the choice into the builder, because the engine runs it later, when the parameter of
    // adScene no longer exists.
    return [p](Scene& s) {
        if (p.bannerHolder) s.create("Banner").addComponent<BannerHolder>().bannerUnitId = "screen-strip";
        if (p.secondHolder) s.create("Fb").addComponent<SecondInterstitialHolder>().placementId = "second-p";
        if (p.bannerManager) s.create("AdsManager").addComponent<GoogleMobileAdsManager>();
        if (p.videoManager) s.create("VideoAds").addComponent<VidoraAdsManager>();
    };
}

TEST_F(AdsTest, TheBannerManagerStartsUpInItsOrder)
{
    boot("Menu", adScene({true, false, true, true}));
    frames();
    auto& m = *GoogleMobileAdsManager::Instance;
    EXPECT_TRUE(m.fbads);
    // Numbers come from one counter shared by all kinds, hence second-interstitial#1, banner#2 and
    // interstitial#3. The checks on advert 2 at the end of this test depend on this order. The
    // second network's request goes out before the banner network is initialised.
    EXPECT_EQ(adLines(),
        (Lines{"second-interstitial#1 requested second-p", "banner-network initialised kelbrook-app-7301",
            "banner#2 requested kelbrook-banner-top top", "interstitial#3 requested kelbrook-interstitial"}));
    // The banner request logs after asking for the banner, before the interstitial.
    EXPECT_LT(indexOf("ad banner#2 requested"), indexOf("log info DEBUG_Request Banner"));
    EXPECT_LT(indexOf("log info DEBUG_Request Banner"), indexOf("ad interstitial#3 requested"));
    EXPECT_FALSE(m.isBannerLoaded);
    frames();
    EXPECT_TRUE(m.isBannerLoaded);
    EXPECT_TRUE(loggedLine(LogLevel::Info, "DEBUG_Request Banner"));
    EXPECT_TRUE(loggedLine(LogLevel::Info, "DEBUG_Banner Loaded"));
    EXPECT_TRUE(m.interstitial->isLoaded());
    EXPECT_TRUE(m.fbads->isLoaded());
    // The banner was requested once; asking again only logs.
    m.RequestingBanner();
    m.RequestBanner();
    EXPECT_EQ(ads.count(AdKind::Banner, AdState::Requested), 1); // the holder was not asked
    // One line comes from the start-up and one from the two calls above, so just one of those
    // calls writes it.
    EXPECT_EQ(loggedCount("DEBUG_Request Banner"), 2);
    m.HideBanner();
    EXPECT_FALSE(ads.advert(2)->visible);
    m.ShowBanner();
    EXPECT_TRUE(ads.advert(2)->visible);
}

TEST_F(AdsTest, BothManagersStaySingleAcrossTwoScenes)
{
    // Both scenes hold a full set of managers and holders, so the second brings copies that must
    // give way to the managers already running.
    engine.registerScene("Second", adScene());
    boot("First", adScene());
    frames(2);
    // Held across the scene change, so that the checks afterwards compare the surviving managers
    // with these and don't just find some manager in Instance.
    Ref<GoogleMobileAdsManager> banners = GoogleMobileAdsManager::Instance;
    Ref<VidoraAdsManager> videos = VidoraAdsManager::Instance;
    ASSERT_TRUE(banners);
    ASSERT_TRUE(videos);
    engine.loadScene("Second");
    // Leaves time beyond the switch itself for the copies to start, in case they had not been
    // removed.
    frames(3);
    EXPECT_EQ(engine.activeScene()->name(), "Second");
    EXPECT_TRUE(banners);
    EXPECT_TRUE(videos);
    EXPECT_EQ(GoogleMobileAdsManager::Instance.get(), banners.get());
    EXPECT_EQ(VidoraAdsManager::Instance.get(), videos.get());
    EXPECT_EQ(engine.findObjectsOfType<GoogleMobileAdsManager>().size(), 1u);
    EXPECT_EQ(engine.findObjectsOfType<VidoraAdsManager>().size(), 1u);
    EXPECT_EQ(banners->gameObject().scene().name(), "DontDestroyOnLoad");
    EXPECT_EQ(videos->gameObject().scene().name(), "DontDestroyOnLoad");
    EXPECT_EQ(engine.activeScene()->find("AdsManager"), nullptr); // the copy destroyed its own object
    EXPECT_EQ(engine.activeScene()->find("VideoAds"), nullptr);
    // The copies never started: one initialisation, one banner, one interstitial.
    EXPECT_EQ(frameOf("ad banner-network already-initialised"), -1);
    EXPECT_EQ(loggedCount("Initialize Vidora Ads using Game ID kelbrook-video-game with Test Mode disabled."), 1);
    // This is the line the video manager logs when it starts with the network already up, so a
    // count of 0 shows that no second start-up took place.
    EXPECT_EQ(loggedCount("Vidora Ads is already initialized."), 0);
    EXPECT_EQ(ads.count(AdKind::Interstitial, AdState::Requested), 1);
    EXPECT_EQ(loggedCount("DEBUG_Request Banner"), 1);
}

// What fills, whether the internet is there at the moment of the call, and the advert expected on
// the screen, with no kind when nothing should appear.
struct FallbackCase {
    const char* name;
    AdFill interstitial, video;
    bool onlineAtShow;
    std::optional<AdKind> shown;
    const char* unit;
};

TEST_F(AdsTest, ShowInterstitialFallsBackToAReadyVideoElseShowsNothing)
{
    // The second network is left to fill in all of these cases and its holder has loaded an
    // advert, yet "neither" shows nothing: ShowInterstitial falls back to the video and no
    // further.
    const FallbackCase cases[] = {
        {"interstitial loaded", AdFill::always(), AdFill::always(), true, AdKind::Interstitial,
            "kelbrook-interstitial"},
        {"no interstitial, video ready", AdFill::never(), AdFill::always(), true, AdKind::Video, "video"},
        {"neither", AdFill::never(), AdFill::never(), true, std::nullopt, ""},
        {"offline at the call", AdFill::always(), AdFill::always(), false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Instance is static and so shared between engines. The fixture's own engine boots no
        // scene in this test, which leaves Instance to the manager of this one.
        Engine e{EngineConfig{.logToStderr = false}};
        auto& net = AdNetworks::of(e);
        net.settings().interstitial = c.interstitial;
        net.settings().video = c.video;
        e.registerScene("Menu", adScene());
        e.bootScene("Menu");
        // The first frame starts the managers and sends the requests, the second delivers the
        // loads.
        e.step(kFrame);
        e.step(kFrame);
        // Changed after the adverts have loaded, so the offline case proves that the call itself
        // tests the connection: both adverts are ready and still nothing is shown.
        Reachability::of(e).setReachable(c.onlineAtShow);
        GoogleMobileAdsManager::Instance->ShowInterstitial();
        e.step(kFrame);
        auto up = net.fullscreen();
        // Has to be an ASSERT: the dereference of c.shown below is valid because both are known to
        // be set or empty together.
        ASSERT_EQ(up.has_value(), c.shown.has_value());
        if (up) {
            EXPECT_EQ(up->kind, *c.shown);
            EXPECT_EQ(up->unit, c.unit);
        }
    }
}

TEST_F(AdsTest, ShowInterstitialorfbFallsBackToTheSecondNetwork)
{
    // Switches off the first choice only. The video is ready as well by the time of the call, so
    // this also shows that the second network comes before the video here.
    ads.settings().interstitial = AdFill::never();
    boot("Menu", adScene());
    frames(2);
    GoogleMobileAdsManager::Instance->ShowInterstitialorfb();
    ASSERT_TRUE(ads.fullscreen());
    EXPECT_EQ(ads.fullscreen()->kind, AdKind::SecondInterstitial);
}

TEST_F(AdsTest, AClosedInterstitialIsRequestedAgainAtOnce)
{
    ads.settings().ending = {AdEnding::Mode::Finish, 1.0f};
    boot("Menu", adScene({true, false, true, true}));
    frames(2);
    auto& m = *GoogleMobileAdsManager::Instance;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m.interstitial->isLoaded());
        // The id has to be read before the show, because the reload after the close gives the same
        // interstitial object a new advert id.
        const int shown = m.interstitial->advertId();
        m.ShowInterstitial();
        // 62 frames, two more than the one-second ending, so that the close and the new request
        // are both done before the checks.
        seconds(1.0f + 2 * kFrame);
        ASSERT_EQ(ads.advert(shown)->state, AdState::Closed);
        const int next = m.interstitial->advertId();
        EXPECT_EQ(next, ads.last(AdKind::Interstitial)->id);
        EXPECT_GT(next, shown);
        // Requested in the same frame as the close, on the same interstitial object.
        const std::string kind = "ad interstitial#";
        EXPECT_EQ(frameOf(kind + std::to_string(next) + " requested kelbrook-interstitial"),
            frameOf(kind + std::to_string(shown) + " closed"));
        // The handlers were detached before being attached again: one of each.
        EXPECT_EQ(m.interstitial->onClosed.attached(), 1u);
        EXPECT_EQ(m.interstitial->onLoaded.attached(), 1u);
        // Gives the new request its frame to load, which the next round asserts at its start.
        frames();
    }
    EXPECT_EQ(ads.count(AdKind::Interstitial, AdState::Closed), 3);
}

TEST_F(AdsTest, OfflineAtStartNothingIsRequestedAndLaterShowsNothing)
{
    // Has to come before the boot: the managers test the connection while they start, and the
    // adverts would otherwise be requested.
    offline();
    boot("Menu", adScene());
    frames(2);
    auto& m = *GoogleMobileAdsManager::Instance;
    EXPECT_FALSE(ads.banners().initialized());
    EXPECT_FALSE(ads.video().isInitialized());
    EXPECT_EQ(m.bannerView, nullptr);
    EXPECT_EQ(m.interstitial, nullptr);
    EXPECT_EQ(ads.count(AdKind::Banner, AdState::Requested), 0);
    EXPECT_EQ(ads.count(AdKind::Interstitial, AdState::Requested), 0);
    // The second holder asks before the manager's internet test, and its network fails.
    EXPECT_EQ(
        adLines(), (Lines{"second-interstitial#1 requested second-p", "second-interstitial#1 failed network error"}));
    EXPECT_EQ(loggedCount("DEBUG_Request Banner"), 0);
    // The video manager stops silently.
    for (auto& [level, text] : logged) EXPECT_EQ(text.find("Vidora"), std::string::npos) << text;

    // The internet comes back: no interstitial was ever created, no video is ready.
    offline(false);
    m.ShowInterstitial();
    m.ShowBanner();
    VidoraAdsManager::Instance->ShowVidoraVideoAd();
    frames(2);
    EXPECT_FALSE(ads.fullscreen());
    EXPECT_FALSE(ads.bannerShown());
    // A request made now goes through (buttons may still ask for the banner).
    m.RequestBanner();
    frames();
    // With no banner requested so far the call makes a real request, whereas after a normal
    // start-up it would only have logged.
    EXPECT_TRUE(m.isBannerLoaded);
}

TEST_F(AdsTest, AFailedBannerOrInterstitialIsNotRequestedAgain)
{
    ads.settings().banner = AdFill::never();
    ads.settings().interstitial = AdFill::never();
    boot("Menu", adScene({true, false, true, true}));
    frames(2);
    auto& m = *GoogleMobileAdsManager::Instance;
    m.RequestingBanner();
    m.ShowInterstitial();
    // Two seconds in which a retry would show up in the counts. Neither the failure events nor the
    // calls to RequestingBanner and ShowInterstitial may send a new request.
    frames(120);
    EXPECT_FALSE(m.isBannerLoaded);
    EXPECT_EQ(ads.count(AdKind::Banner, AdState::Requested), 1);
    EXPECT_EQ(ads.count(AdKind::Interstitial, AdState::Requested), 1);
    EXPECT_EQ(ads.last(AdKind::Banner)->state, AdState::Failed);
}

TEST_F(AdsTest, DelayedFillKeepsTheBannerAndVideoBackUntilTheyLoad)
{
    // Names two kinds, so the interstitial and the second network keep filling at once, and the
    // test can tell a delayed kind from the rest.
    ASSERT_EQ(parseAdFill("banner=3,video=3", ads.settings()), "");
    boot("Menu", adScene());
    frames();
    auto& m = *GoogleMobileAdsManager::Instance;
    auto& v = *VidoraAdsManager::Instance;
    // 174 frames, just short of the 180 of the three-second delay; the 12 frames further down
    // carry it past.
    seconds(2.9f);
    EXPECT_FALSE(m.isBannerLoaded);
    EXPECT_FALSE(v.IsVideoReady());
    // Showing a banner that has not loaded puts nothing on the screen. Once the fill arrives the
    // strip comes up with no second call.
    m.ShowBanner();
    EXPECT_FALSE(ads.bannerShown());
    EXPECT_TRUE(m.interstitial->isLoaded()); // the interstitial fills at once
    seconds(0.2f);
    EXPECT_TRUE(m.isBannerLoaded);
    EXPECT_TRUE(loggedLine(LogLevel::Info, "DEBUG_Banner Loaded"));
    EXPECT_TRUE(ads.bannerShown());
    EXPECT_TRUE(v.IsVideoReady());
}

TEST_F(AdsTest, MissingHoldersLeaveTheGameWithoutThoseAdverts)
{
    // Without an interstitial ShowInterstitialorfb has to turn to the second network, which is the
    // path that meets the missing holder. The video manager is in the scene, but that call doesn't
    // use its video as a substitute.
    ads.settings().interstitial = AdFill::never();
    boot("Menu", adScene({true, true, false, false}));
    frames(2);
    auto& m = *GoogleMobileAdsManager::Instance;
    EXPECT_TRUE(loggedLine(LogLevel::Warning,
        "GoogleMobileAdsManager: the scene has no second-network interstitial holder; its interstitials are off"));
    EXPECT_TRUE(m.isBannerLoaded); // the rest of the start-up went on
    m.ShowInterstitialorfb();
    EXPECT_TRUE(loggedLine(LogLevel::Warning,
        "GoogleMobileAdsManager: there is no second-network interstitial holder; no interstitial is shown"));
    EXPECT_FALSE(ads.fullscreen());
}

// The state the video manager finds at its start and the complete log it should leave. The list is
// compared whole, with levels and order, so one extra line fails the case.
struct VideoStartCase {
    const char* name;
    bool online;
    std::string gameId;
    bool supported;
    bool alreadyInitialised;
    bool testMode;
    std::vector<std::pair<LogLevel, std::string>> log;
    bool initialisedByManager;
};

TEST_F(AdsTest, TheVideoManagerStartUpLogsItsLines)
{
    const VideoStartCase cases[] = {
        {"offline: silent", false, "g1", true, false, false, {}, false},
        {"no game id", true, "", true, false, false,
            {{LogLevel::Error, "Failed to initialize Vidora Ads. Game ID is null or empty."}}, false},
        {"unsupported platform", true, "g1", false, false, false,
            {{LogLevel::Warning, "Unable to initialize Vidora Ads. Platform not supported."}}, false},
        {"already initialised", true, "g1", true, true, false, {{LogLevel::Info, "Vidora Ads is already initialized."}},
            false},
        {"test mode on", true, "g1", true, false, true,
            {{LogLevel::Info, "Initialize Vidora Ads using Game ID g1 with Test Mode enabled."}}, true},
        {"test mode off", true, "g2", true, false, false,
            {{LogLevel::Info, "Initialize Vidora Ads using Game ID g2 with Test Mode disabled."}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e{EngineConfig{.logToStderr = false}};
        std::vector<std::pair<LogLevel, std::string>> got;
        e.log().addSink([&](LogLevel l, const std::string& t) { got.emplace_back(l, t); });
        auto& net = AdNetworks::of(e);
        net.settings().videoPlatformSupported = c.supported;
        Reachability::of(e).setReachable(c.online);
        // Initialises the network ahead of the manager, which then has to log that and leave it
        // alone. The flag also enters the check on isInitialized, because the network is up
        // without the manager's doing.
        if (c.alreadyInitialised) net.video().initialize("earlier", false);
        // The fields are set while the scene is being built, before the manager starts and reads
        // them; set any later, they would miss the start-up. Holding c by reference is enough, as
        // this engine ends within the same turn of the loop.
        e.registerScene("Menu", [&c](Scene& s) {
            auto& v = s.create("VideoAds").addComponent<VidoraAdsManager>();
            v.androidGameID = c.gameId;
            v.enableTestMode = c.testMode;
        });
        e.bootScene("Menu");
        e.step(kFrame);
        EXPECT_EQ(got, c.log);
        EXPECT_EQ(net.video().isInitialized(), c.initialisedByManager || c.alreadyInitialised);
        if (c.initialisedByManager) {
            EXPECT_EQ(net.video().gameId(), c.gameId);
            EXPECT_EQ(net.video().testMode(), c.testMode);
        }
    }
}

TEST_F(AdsTest, TheRewardedVideoResultIsLoggedAtItsLevel)
{
    const std::pair<const char*, std::pair<LogLevel, std::string>> cases[] = {
        {"finish:0.5", {LogLevel::Info, "Video completed."}},
        {"skip:0.5", {LogLevel::Warning, "Video was skipped."}},
        {"fail", {LogLevel::Error, "Video failed to show."}},
    };
    for (const auto& [ending, line] : cases) {
        SCOPED_TRACE(ending);
        Engine e{EngineConfig{.logToStderr = false}};
        std::vector<std::pair<LogLevel, std::string>> got;
        auto& net = AdNetworks::of(e);
        ASSERT_EQ(parseAdEnding(ending, net.settings()), "");
        e.registerScene("Menu", adScene({false, true, false, false}));
        e.bootScene("Menu");
        // Two frames, one to start and request, one to load. The rewarded video must be ready,
        // since the manager shows and logs nothing otherwise.
        e.step(kFrame);
        e.step(kFrame);
        // Added after the start-up so that the initialisation line stays out of the list, which
        // should hold the result line and nothing else.
        e.log().addSink([&](LogLevel l, const std::string& t) { got.emplace_back(l, t); });
        VidoraAdsManager::Instance->ShowVidoraRewardedVideoAd();
        // 45 frames are 0.75 seconds, enough for the half-second endings and for the queued result
        // to reach the manager's callback.
        for (int i = 0; i < 45; ++i) e.step(kFrame);
        EXPECT_EQ(got, (std::vector<std::pair<LogLevel, std::string>>{line}));
    }
    // Not ready: nothing is shown and nothing logged.
    ads.settings().video = AdFill::never();
    boot("Menu", adScene({false, true, false, false}));
    frames(2);
    // Drops the lines of the start-up, so that an empty list means that the two calls below logged
    // nothing.
    logged.clear();
    VidoraAdsManager::Instance->ShowVidoraRewardedVideoAd();
    VidoraAdsManager::Instance->ShowVidoraVideoAd();
    frames(60);
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(ads.fullscreen());
}

// ---------------------------------------------------------------- the command line

std::string runGame(const std::string& args, int* status)
{
    // The variable must be set, since building a string from a null pointer is undefined; the test
    // below skips itself first. Joining stderr to stdout lets the caller search error messages and
    // trace in one text.
    std::string cmd = std::string(std::getenv("KELBROOK_BIN")) + " " + args + " 2>&1";
    // The deleter closes the pipe if reading throws. On the normal path release gives up ownership
    // first, so pclose runs once and its status can be kept; zero there means a clean exit.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buf;
    while (auto n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    *status = pclose(pipe.release());
    return out;
}

TEST(AdOptions, OfflineAndFillReachTheNetworksAndBadSettingsStopTheRun)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    // The process id keeps test runs at the same time from sharing saved data. A directory left by
    // an earlier process with the same id is removed first.
    auto dir = std::filesystem::temp_directory_path() / ("kelbrook-ads-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string common = "--headless --trace --level 0 --seconds 0.5 --data-dir " + dir.string();
    struct Case {
        const char* args;
        const char* expect; // a trace fragment of the gameplay scene's second-network request
    };
    const Case cases[] = {
        {"", " loaded"},
        {"--offline", " failed network error"},
        {"--ad-fill second=none", " failed no fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Starts at a value that would fail the check, so a status that was never filled in can't
        // pass for success. The loop over the bad settings starts from 0 for the same reason.
        int status = -1;
        auto out = runGame(common + " " + c.args, &status);
        EXPECT_EQ(status, 0);
        // The gameplay scene's own request, after the first screen's.
        auto gameplay = out.find("scene Gameplay");
        ASSERT_NE(gameplay, std::string::npos) << out;
        std::smatch m;
        // A named string is needed because the match object keeps iterators into it, and
        // regex_search refuses a temporary. The pattern leaves the advert's number open, as it
        // depends on how many adverts were requested before this scene.
        std::string rest = out.substr(gameplay);
        EXPECT_TRUE(std::regex_search(rest, m, std::regex(std::string("ad second-interstitial#[0-9]+") + c.expect)))
            << out;
    }
    // One setting of each sort that the parsers refuse: an unknown fill word, an unknown ending
    // and a negative delay. The program has to exit with an error that names the option and not
    // run on with defaults.
    for (const char* bad : {"--ad-fill sometimes", "--ad-end close", "--ad-fill video=-2"}) {
        SCOPED_TRACE(bad);
        int status = 0;
        auto out = runGame(common + " " + bad, &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(out.find("kelbrook: --ad-"), std::string::npos) << out;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
