// Rating, sharing, the screenshot key and cross promotion: the star panel and
// its two links, the share text, screenshot names, the list fetched from a
// local server (and every way that fails), choosing a game, and the tiles.

#include "content/promotion/Promotion.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/ActivityBridge.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/services/WebRequest.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/PictureDecoder.hpp"
#include "promotion/Constids.hpp"
#include "promotion/CrossPromo.hpp"
#include "promotion/CrossPromotionAd.hpp"
#include "promotion/JsonHelper.hpp"
#include "promotion/RateUsStarManager.hpp"
#include "promotion/sharetext.hpp"
#include "promotion/TakeScreenshot.hpp"
#include "web_server.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// One step of sixty frames a second; each frames() call moves the engine on by this much, whatever
// the real time.
constexpr float kFrame = 1.0f / 60.0f;

// Encodes a picture in memory, with each byte of the RGBA buffer set to 90. The tests tell
// pictures apart by width and height alone, so the content never matters.
std::string png(int w, int h)
{
    std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4), 90);
    std::string out;
    // The encoder hands its output to the callback, possibly in several pieces, so the callback
    // appends and doesn't assign. The last argument is the length of a row in bytes: four
    // channels, no padding.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

// Taps keys: down in the next frame, up in the one after.
struct KeyPresses : InputSource {
    // A test fills next before a frame; held keeps what the last poll pressed, so that the
    // following poll can release it.
    std::vector<Key> next, held;
    void poll(Engine& e) override
    {
        // Releases go before presses. With the same key queued in two successive frames, the other
        // order would press it and let it go within one poll.
        for (Key k : held) e.input().keyUp(k);
        for (Key k : next) e.input().keyDown(k);
        // After the swap next holds the keys just released; without clearing it they would be
        // pressed again in the following frame.
        held.swap(next);
        next.clear();
    }
};

// The fixture for the tests of promotion. Member order counts: server stands before listUrl, whose
// initialiser asks it for an address, and dataDir before engine, which is built from it. The
// vectors that the engine's callbacks write to are declared before the engine and so outlive it.
struct Promo : ::testing::Test {
    // Each test gets a folder named after it, emptied first, so screenshots or a log left by an
    // earlier run can't change the result.
    std::string dataDir = [] {
        auto d = fs::path(::testing::TempDir()) /
            ("kb_promo_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d.string();
    }();
    webtest::WebServer server;
    std::vector<std::string> trace;
    std::vector<std::pair<LogLevel, std::string>> logged;
    std::vector<std::string> opened;
    Engine engine{EngineConfig{dataDir, true, false}};
    KeyPresses keys;
    std::string listUrl = server.url("/list.json");

    Promo()
    {
        // Keeps what follows the first space after "f=". When the line has no such part, find
        // gives npos, adding 1 wraps to 0 and the whole line is kept.
        engine.setTrace([this](const std::string& l) { trace.push_back(l.substr(l.find(' ', l.find("f=")) + 1)); });
        engine.log().addSink([this](LogLevel level, const std::string& l) { logged.emplace_back(level, l); });
        engine.setInputSource(&keys);
        // Records the address and launches nothing, so opened holds just the addresses that got as
        // far as the launcher.
        AddressOpener::of(engine).setLauncher([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
        auto& web = WebRequests::of(engine);
        web.setPictureDecoder(kb::window::decodePicture);
        // Small limits make the failing cases quick: a stalled request ends after half a second,
        // far inside the ten seconds until() waits, and a document of 5000 bytes is already over
        // the 4096 allowed.
        web.limits.totalTimeoutMs = 500;
        web.limits.maxDocumentBytes = 4096;

        // The three sizes differ so that a test can see from a texture which picture a tile took:
        // 64 wide means the banner, 30 the native one.
        server.serve("/banner.png", png(64, 10));
        server.serve("/native.png", png(30, 30));
        server.serve("/inter.png", png(20, 40));
        server.serve("/list.json", list({other("com.vantrello.other")}));

        // The first scene: the list and the screenshot key, and tiles that
        // start before the list can have come.
        engine.registerScene("Boot", [this](Scene& s) {
            auto& go = s.create("Promotion");
            // listUrl is read when the scene is built, not when it is registered, so a test can
            // point it elsewhere before calling boot().
            go.addComponent<CrossPromo>().url = listUrl;
            go.addComponent<TakeScreenshot>();
            s.create("BannerHolder").addComponent<BannerHolder>();
            auto& canvas = s.create("Canvas");
            canvas.addComponent<Canvas>();
            kelbrook::buildPromotionTiles(s, canvas);
        });
        // A menu: tiles and a rate-us panel.
        engine.registerScene("Menu", [](Scene& s) {
            s.create("BannerHolder").addComponent<BannerHolder>();
            auto& canvas = s.create("Canvas");
            canvas.addComponent<Canvas>();
            kelbrook::buildPromotionTiles(s, canvas);
            auto& panel = s.create("RateUsPanel", &canvas);
            panel.addComponent<RectTransform>().setSizeDelta({700.0f, 380.0f});
            kelbrook::buildRateUsStars(s, panel);
        });
    }

    // A game that isn't this app: its store link ends in the given id. The picture paths have no
    // host yet; list() adds the local server's address to them.
    static Game other(const std::string& id)
    {
        return {id, std::string(Constids::kStoreDetailsWeb) + id, "/inter.png", "/banner.png", "/native.png"};
    }
    // Takes the games by value because it rewrites them: a picture starting with '/' gets the
    // server's address in front, while an empty or complete one is left alone. The result is the
    // JSON document that the server hands out.
    std::string list(std::vector<Game> games)
    {
        for (auto& g : games)
            for (auto* m : {&g.Interstitial, &g.Banner, &g.Native})
                if (!m->empty() && (*m)[0] == '/') *m = server.url(*m);
        return JsonHelper::ToJson(games);
    }
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Frames until cond holds (bounded in real time: the server is a real one).
    template <class F> bool until(F cond)
    {
        // The steady clock can't be moved by a change of the system time, so the bound holds. Each
        // pass runs one frame and sleeps 2 ms, giving the server's replies time to arrive.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cond() && std::chrono::steady_clock::now() < end) {
            frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, so a condition that came true in the very last frame still counts as
        // met.
        return cond();
    }
    // Says only that no request is under way. It holds after a failure too, and also before the
    // first request has begun.
    bool settled() { return WebRequests::of(engine).inFlight() == 0; }
    // The two frames before the wait let the new scene's components start their requests; without
    // them settled() could be true at once and the wait would end too early. The two after it let
    // the components act on the replies. A failed ASSERT here leaves this helper only, not the
    // calling test.
    void load(const std::string& scene)
    {
        engine.loadScene(scene);
        frames(2);
        ASSERT_TRUE(until([this] { return settled(); }));
        frames(2);
    }
    // The same pattern as load(), but for the engine's first scene. Tests that change listUrl or
    // Reachability do so before this call, as the list is fetched during it.
    void boot()
    {
        engine.bootScene("Boot");
        frames(1);
        ASSERT_TRUE(until([this] { return settled(); }));
        frames(2);
    }
    // Searches the lines of every level since logged was last cleared. Tests that loop over cases
    // clear it first, or a line from an earlier case could satisfy the check.
    bool loggedWith(const std::string& fragment) const
    {
        for (auto& [level, line] : logged)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    template <class T> std::vector<T*> all() { return engine.findObjectsOfType<T>(); }
    // Gives the first tile of that kind, or null when the loaded scenes have none, so callers
    // check it before use.
    CrossPromotionAd* tile(AdType type)
    {
        for (auto* t : all<CrossPromotionAd>())
            if (t->adType == type) return t;
        return nullptr;
    }
    // All four have to hold: nothing drawn, no texture kept, no ray caught and a button that can't
    // be used. A transparent icon that still caught rays would count as visible here.
    static bool invisible(const CrossPromotionAd& t)
    {
        return t.Icon->color.a == 0.0f && !t.Icon->raycastTarget && !t.button->interactable && !t.Icon->texture;
    }
};

// ---------------------------------------------------------------- rating

TEST_F(Promo, StarsFillUpToThePressedOneAndOfferExactlyOneButton)
{
    engine.bootScene("Menu");
    frames(1);
    auto* rate = engine.findObjectOfType<RateUsStarManager>();
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->stars.size(), 5u);
    // Draws the row as text, one character a star; only an alpha of exactly 1 counts as filled.
    // With the star at index 3 pressed it reads "****.".
    auto alphas = [&] {
        std::string s;
        for (auto& st : rate->stars) s += st->getComponent<Image>()->color.a == 1.0f ? '*' : '.';
        return s;
    };
    EXPECT_EQ(alphas(), ".....") << "the stars start empty";
    EXPECT_FALSE(rate->buttonRateUs->activeSelf());
    EXPECT_FALSE(rate->buttonWriteUs->activeSelf());

    // star is an index from zero. The cases fit a rating of (star + 1) / 2: index 3 gives 2.0 and
    // the mail button, index 4 gives 2.5 and the store. The order goes down, up and down again, so
    // stars must empty as well as fill and the two buttons must swap back.
    struct Case {
        int star;
        const char* filled;
        bool store; // a rating of 2.5 or more offers the store
    } cases[] = {{4, "*****", true}, {3, "****.", false}, {0, "*....", false}, {4, "*****", true}, {1, "**...", false}};
    for (const auto& c : cases) {
        frames(1); // a button acts once a frame
        // The Button sits on the star's parent, while the listed object carries the fill image.
        // Clicking it, where OnClicked could be called directly, also tests that each button was
        // wired to its own index.
        ASSERT_TRUE(rate->stars[c.star]->transform().parent()->gameObject().getComponent<Button>()->click());
        EXPECT_EQ(alphas(), c.filled) << "star " << c.star;
        EXPECT_EQ(rate->buttonRateUs->activeSelf(), c.store) << "star " << c.star;
        EXPECT_EQ(rate->buttonWriteUs->activeSelf(), !c.store) << "star " << c.star;
    }
    // Colour other than alpha is kept.
    auto* img = rate->stars[0]->getComponent<Image>();
    // A copy, not a reference, since the next call changes the image's colour in place.
    const Color before = img->color;
    rate->SetColorAlpha(*rate->stars[0], 0.25f);
    EXPECT_EQ(glm::vec3(img->color), glm::vec3(before));
    EXPECT_EQ(img->color.a, 0.25f);

    // A star that isn't there changes nothing.
    rate->OnClicked(1);
    // The call above leaves two stars filled and the mail button shown. The bad indices are one
    // below the range, one just past its end and one far out; each must log and leave that state
    // alone.
    for (int bad : {-1, 5, 100}) {
        logged.clear();
        rate->OnClicked(bad);
        EXPECT_TRUE(loggedWith("there is no star " + std::to_string(bad))) << bad;
    }
    rate->SetColorAlpha(*rate->stars[0], 1.0f);
    EXPECT_EQ(alphas(), "**...");
    EXPECT_FALSE(rate->buttonRateUs->activeSelf());
    EXPECT_TRUE(rate->buttonWriteUs->activeSelf());
}

// The same threshold with twice the steps: index 4 gives (4 + 1) / 2 = 2.5 and is the first to
// offer the store, so the limit follows the step pressed and not the share of stars filled.
TEST_F(Promo, WithTenStepsTheStoreIsOfferedFromTheFifth)
{
    engine.registerScene("Ten", [](Scene& s) {
        s.create("BannerHolder").addComponent<BannerHolder>();
        auto& panel = s.create("Panel");
        // The manager is wired by hand here, without buttons on the stars, so the test calls
        // OnClicked itself. The store and mail objects are bare ones; only their active state is
        // looked at.
        auto& rate = panel.addComponent<RateUsStarManager>();
        for (int i = 0; i < 10; ++i) {
            auto& star = s.create("Star" + std::to_string(i), &panel);
            star.addComponent<Image>();
            rate.stars.push_back(&star);
        }
        rate.buttonRateUs = &s.create("Store", &panel);
        rate.buttonWriteUs = &s.create("Write", &panel);
    });
    engine.bootScene("Ten");
    auto* rate = engine.findObjectOfType<RateUsStarManager>();
    for (int k = 0; k < 10; ++k) {
        rate->OnClicked(k);
        EXPECT_EQ(rate->buttonRateUs->activeSelf(), k >= 4) << k;
        EXPECT_EQ(rate->buttonWriteUs->activeSelf(), k < 4) << k;
    }
}

TEST_F(Promo, TheStoreAndMailButtonsHideTheBannerAndOpenTheirAddresses)
{
    engine.bootScene("Menu");
    frames(1);
    auto* rate = engine.findObjectOfType<RateUsStarManager>();
    auto* holder = engine.findObjectOfType<BannerHolder>();
    // The subject and body are full of characters that mean something in an address. Left raw, the
    // & in the body would start a new field and the # would cut off the rest.
    rate->mailto = "help@vantrello.com";
    rate->subject = "Kelbrook: 2 stars";
    rate->body = "Cars & bikes #1 = 50% fun?\nYes";

    // A banner has to exist before a press can be seen to hide it. It is asked for again before
    // the second button, so that each of the two is shown to hide it by itself.
    holder->requestBanner();
    frames(2);
    rate->OnClicked(4);
    ASSERT_TRUE(engine.pressButton("RateUsStarManager.Rateus"));
    EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=com.vantrello.kelbrook"});
    ASSERT_TRUE(holder->bannerView());
    EXPECT_FALSE(holder->bannerView()->isVisible());

    holder->requestBanner();
    frames(2);
    rate->OnClicked(1);
    ASSERT_TRUE(engine.pressButton("RateUsStarManager.SendEmail"));
    // Traced from the fields above: the colon becomes %3A, a space %20 and the line break %0A. The
    // ? and & that separate the fields stay raw, as do the @ and the address itself.
    const std::string mail = "mailto:help@vantrello.com?subject=Kelbrook%3A%202%20stars"
                             "&body=Cars%20%26%20bikes%20%231%20%3D%2050%25%20fun%3F%0AYes";
    // An ASSERT, because the next line reads opened[1] and must not run with fewer than two
    // entries.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], mail);
    EXPECT_TRUE(loggedWith("url to open : " + mail));
    EXPECT_FALSE(holder->bannerView()->isVisible());
}

TEST(PercentEncode, OnlyUnreservedCharactersStayAsTheyAre)
{
    // Bytes that aren't letters, digits or one of - . _ ~ become % and two upper-case hex digits.
    // The encoding works on bytes and not on characters, so é, two bytes long, turns into six
    // characters.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""}, {"AZaz09-._~", "AZaz09-._~"}, {"a b", "a%20b"}, {"&#?=+/%", "%26%23%3F%3D%2B%2F%25"},
        {"\r\n", "%0D%0A"}, {"\xc3\xa9", "%C3%A9"}, // é in UTF-8, byte by byte
    };
    for (const auto& c : cases) EXPECT_EQ(kelbrook::percentEncode(c.in), c.out) << c.in;
}

TEST_F(Promo, TheShareButtonSendsTheGamesNameAndStoreLink)
{
    engine.bootScene("Menu");
    frames(1);
    ASSERT_TRUE(engine.pressButton("sharetext.shareText"));
    auto& shares = ActivityBridge::of(engine).shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].subject, "Kelbrook");
    EXPECT_EQ(shares[0].text,
        "PLAY THIS AWESOME GAME. GET IT ON THE PLAYSTORE AT LINK "
        "https://play.google.com/store/apps/details?id=com.vantrello.kelbrook");
    // The share must also go through without any error being logged along the way; a failure
    // prints the offending line.
    for (auto& [level, line] : logged) EXPECT_NE(level, LogLevel::Error) << line;
}

// ---------------------------------------------------------------- screenshots

TEST_F(Promo, F9TakesTheFirstFreeNumberAboveTheLastOneTried)
{
    engine.registerScene("Shots", [](Scene& s) { s.create("Key").addComponent<TakeScreenshot>(); });
    engine.bootScene("Shots");
    struct Case {
        // The numbers already in use before the first press. Traced for {1, 3}: the first press
        // finds 1 taken and uses 2, the second goes on from there, finds 3 taken and uses 4.
        std::vector<int> onDisk;
        std::vector<int> taken; // by successive presses
    } cases[] = {
        {{}, {1, 2}},
        {{1, 2}, {3, 4}},
        {{1, 3}, {2, 4}},
        {{2}, {1, 3}},
        {{1, 2, 3, 4, 5, 6}, {7, 8}},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, the folder and the link included. remove_all deletes
        // a link itself and not what it points to.
        for (auto& f : fs::directory_iterator(dataDir))
            if (f.path().filename().string().rfind("screenshot", 0) == 0) fs::remove_all(f.path());
        for (int n : c.onDisk) {
            // Number 6 matters because a plain existence check follows links: it would find
            // nothing behind this one and call the name free.
            const fs::path at = fs::path(dataDir) / ("screenshot" + std::to_string(n) + ".png");
            // Whatever has the name takes it: a file, a folder, a link to nowhere.
            if (n == 5)
                fs::create_directory(at);
            else if (n == 6)
                fs::create_symlink(fs::path(dataDir) / "nowhere", at);
            else
                std::ofstream(at) << "x";
        }
        engine.loadScene("Shots"); // a fresh key: nothing tried yet
        frames(2);
        auto& capture = ScreenCapture::of(engine);
        // The list of requests goes on growing from case to case, so each case counts from the
        // size it found.
        const std::size_t before = capture.requested().size();
        for (std::size_t i = 0; i < c.taken.size(); ++i) {
            // The second press comes in the very frame that releases the first: poll sends the key
            // up and then down, and that has to count as a new press.
            keys.next = {Key::F9};
            frames(1);
            ASSERT_EQ(capture.requested().size(), before + i + 1);
            EXPECT_EQ(capture.requested().back(),
                (fs::path(dataDir) / ("screenshot" + std::to_string(c.taken[i]) + ".png")).string());
        }
        frames(2); // holding nothing takes nothing
        EXPECT_EQ(capture.requested().size(), before + c.taken.size());
    }
}

// ---------------------------------------------------------------- the list

TEST_F(Promo, TheListComesOnceAndTilesOfLaterScenesShowAGamesPictures)
{
    boot();
    ASSERT_TRUE(CrossPromo::ins);
    EXPECT_TRUE(CrossPromo::ins->isloaded);
    ASSERT_EQ(CrossPromo::ins->loadedGames.size(), 1u);
    // The first scene's tiles started before the list came: they stay empty.
    for (auto* t : all<CrossPromotionAd>()) EXPECT_TRUE(invisible(*t));

    // This scene's tiles start when the list is already in place, so unlike the first scene's they
    // have a game to show.
    load("Menu");
    auto* banner = tile(AdType::Banner);
    auto* native = tile(AdType::Native);
    ASSERT_TRUE(banner && native);
    // Both pictures are fetched separately and may arrive in any order, so the wait covers the two
    // together.
    ASSERT_TRUE(until([&] { return banner->Icon->texture && native->Icon->texture; }));
    for (auto [t, w, h] : {std::tuple{banner, 64, 10}, std::tuple{native, 30, 30}}) {
        EXPECT_EQ(t->Icon->color.a, 1.0f);
        EXPECT_TRUE(t->Icon->raycastTarget);
        EXPECT_TRUE(t->button->interactable);
        EXPECT_EQ(t->Icon->texture->width, w);
        EXPECT_EQ(t->Icon->rectTransform().sizeDelta(), glm::vec2(w, h)) << "the tile takes the picture's size";
        EXPECT_EQ(t->currentGame.GameId, "com.vantrello.other");
    }
    // The button opens the link that came with the list, with the referrer added behind the game's
    // id.
    ASSERT_TRUE(banner->button->click());
    EXPECT_EQ(opened,
        std::vector<std::string>{
            std::string(Constids::kStoreDetailsWeb) + "com.vantrello.other&referrer=utm_source=Kelbrook"});

    // The second load creates another CrossPromo with the same address. That copy has to go
    // without fetching, which the hit count and the object count below check from two sides.
    load("Menu");
    load("Boot");
    EXPECT_EQ(server.hits("/list.json"), 1) << "a list that came is not fetched again";
    EXPECT_EQ(all<CrossPromo>().size(), 1u) << "a later copy destroys itself";
    EXPECT_EQ(CrossPromo::ins->gameObject().scene().name(), "DontDestroyOnLoad");
}

TEST_F(Promo, AListThatFailsIsLoggedLeavesNoGamesAndIsFetchedAgainAtTheNextLoad)
{
    // An empty body means nothing is served, so the case of an empty document uses a single space.
    // Each case names a piece of the log line that tells its failure from the others.
    struct Case {
        std::string path;
        std::string body; // served at path ("" serves nothing: a 404)
        std::string logs;
    } cases[] = {
        {"/missing.json", "", ": Error: HTTP 404 Not Found"},
        {"/stall", "", ": Error: Operation timed out"},
        {"/bytes/5000", "", ": Error: the response is larger than the limit"},
        {"/page.html", "<html><body>Not a list</body></html>", "can't be read (not JSON)"},
        {"/array.json", R"([{"GameId":"a"}])", "not an object"},
        {"/noitems.json", R"({"items":[]})", "no \"Items\" member"},
        {"/items.json", R"({"Items":{"GameId":"a"}})", "\"Items\" is object, not an array"},
        {"/number.json", R"({"Items":[{"GameId":7,"GameLink":"x"}]})", "member \"GameId\" is number"},
        {"/nested.json", R"({"Items":[["x"]]})", "an item is array"},
        {"/empty.json", " ", "can't be read (not JSON)"},
    };
    for (const auto& c : cases) {
        if (!c.body.empty()) server.serve(c.path, c.body);
        // Has to come before boot(), because the scene copies listUrl into the new component while
        // it is being built.
        listUrl = server.url(c.path);
        logged.clear();
        boot();
        ASSERT_TRUE(CrossPromo::ins);
        EXPECT_TRUE(loggedWith(c.logs)) << c.path;
        EXPECT_TRUE(CrossPromo::ins->loadedGames.empty()) << c.path;
        EXPECT_FALSE(CrossPromo::ins->isloaded) << c.path;

        // The next scene load tries again: now the address serves a list.
        const int hits = server.hits(c.path);
        // For the stalled and the oversized address the component is pointed at the working list.
        // In the other cases the same path gets a good document in place of the bad or absent one.
        if (c.path.rfind("/stall", 0) == 0 || c.path.rfind("/bytes", 0) == 0) {
            CrossPromo::ins->url = listUrl = server.url("/list.json");
        } else {
            server.serve(c.path, list({other("com.vantrello.again")}));
        }
        load("Menu");
        EXPECT_TRUE(CrossPromo::ins->isloaded) << c.path;
        ASSERT_EQ(CrossPromo::ins->loadedGames.size(), 1u) << c.path;
        // Counts only where the address stayed the same: one scene load must cause exactly one
        // further fetch, neither none nor several.
        if (CrossPromo::ins->url == server.url(c.path)) { EXPECT_EQ(server.hits(c.path), hits + 1) << c.path; }
        server.remove(c.path);
        // A fresh start for the next case.
        engine.destroy(&CrossPromo::ins->gameObject());
        // The next boot() must find no earlier CrossPromo, since a later copy destroys itself and
        // the new address would never be tried.
        frames(1);
    }
}

TEST_F(Promo, WithoutInternetEachLoadSaysSoAndFetchesNothing)
{
    // Set before boot(), because the first scene already tries to fetch the list.
    Reachability::of(engine).setReachable(false);
    boot();
    EXPECT_TRUE(loggedWith("No Internet Connection"));
    load("Menu");
    EXPECT_EQ(server.hits("/list.json"), 0);
    for (auto* t : all<CrossPromotionAd>()) EXPECT_TRUE(invisible(*t));

    // The same component is still alive, so being online again is noticed at the next scene load,
    // without starting afresh.
    Reachability::of(engine).setReachable(true);
    load("Menu");
    EXPECT_EQ(server.hits("/list.json"), 1);
    EXPECT_TRUE(CrossPromo::ins->isloaded);
}

TEST_F(Promo, LoadGameNeverReturnsThisAppAndReturnsNoneWhenThereIsNoOther)
{
    engine.registerScene("Alone", [](Scene& s) { s.create("Promotion").addComponent<CrossPromo>(); });
    engine.bootScene("Alone");
    auto* promo = CrossPromo::ins.get();
    ASSERT_NE(promo, nullptr);
    // A fixed seed makes the draws the same on every run, so a failure can be repeated.
    promo->random.seed(7);
    // Its link, the app's own store page, is what marks this game as the app itself. The id is
    // merely a label for the check below.
    const Game self{"self", Constids::storeWebPage(), "", "", ""};
    const Game a = other("a"), b = other("b");
    // The lists cover repeats of one game, this app outnumbering the only other one, and lists
    // where no choice is left. In those last cases LoadGame has to return none and not go on
    // drawing.
    struct Case {
        std::vector<Game> games;
        std::set<std::string> comes; // the ids that come up in many draws; empty: none
    } cases[] = {
        {{a, a, a}, {"a"}},
        {{self, a, self, self}, {"a"}},
        {{a, self, b}, {"a", "b"}},
        {{self}, {}},
        {{self, self}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        promo->loadedGames = c.games;
        std::set<std::string> seen;
        // With two games that come up about equally often, 200 draws make it practically
        // impossible to miss one, so seen can be compared exactly.
        for (int i = 0; i < 200; ++i)
            if (auto g = promo->LoadGame()) seen.insert(g->GameId);
        EXPECT_EQ(seen, c.comes) << c.games.size() << " games";
    }
}

TEST_F(Promo, ProcessJsonReadsTheItemsShapeAndNothingElse)
{
    engine.registerScene("Alone", [](Scene& s) { s.create("Promotion").addComponent<CrossPromo>(); });
    engine.bootScene("Alone");
    auto* promo = CrossPromo::ins.get();
    // A missing member is accepted and an unknown one ignored, but a member of the wrong type,
    // null included, rejects the whole document. The last text opens 100000 arrays and closes
    // none: it has to end as an ordinary read error, however deep the nesting.
    struct Case {
        std::string text;
        std::size_t games; // read; with ok false: none
        bool ok;
    } cases[] = {
        {R"({"Items":[]})", 0, true},
        {R"({"Items":[{"GameId":"a","GameLink":"l","Interstitial":"i","Banner":"b","Native":"n"}]})", 1, true},
        {R"({"Items":[{"GameLink":"l","Extra":42},{}], "Other": true})", 2, true}, // missing members read as ""
        {R"({"Items":[{"GameId":null}]})", 0, false},
        {R"({"Items":[{"Banner":["b"]}]})", 0, false},
        {R"({"Items":[1,2]})", 0, false},
        {R"({"Items":null})", 0, false},
        {R"("Items")", 0, false},
        {R"({"Items":[{"GameId":"a"})", 0, false},
        {"{\"Items\":[{\"GameId\":\"\xff\"}]}", 0, false}, // not UTF-8
        {std::string(100000, '['), 0, false},
    };
    for (const auto& c : cases) {
        // The stale game shows whether the call really replaces the list: after a document that
        // can't be read, the expected count of 0 means that the old game has gone too.
        promo->loadedGames = {other("stale")};
        promo->isloaded = false;
        logged.clear();
        promo->ProcessJson(c.text);
        // Messages show just the first 80 characters, as one of the texts is 100000 long.
        EXPECT_EQ(promo->isloaded, c.ok) << c.text.substr(0, 80);
        EXPECT_EQ(promo->loadedGames.size(), c.games) << c.text.substr(0, 80);
        EXPECT_EQ(loggedWith("can't be read"), !c.ok) << c.text.substr(0, 80);
    }
    promo->ProcessJson(R"({"Items":[{"GameLink":"l","Extra":42}]})");
    EXPECT_EQ(promo->loadedGames[0], (Game{"", "l", "", "", ""}));
}

TEST(JsonHelperTest, WritesTheItemsShapeItReads)
{
    // The second game has quotes, a backslash and a line break in one member; they come back
    // unchanged only if writing escapes them and reading undoes it.
    const std::vector<Game> games{{"a", "l&1", "i", "b", "n"}, {"", "", "", "", "\"quoted\" \\ \n"}};
    for (bool pretty : {false, true}) {
        const std::string text = JsonHelper::ToJson(games, pretty);
        // The line break inside the game's text is written as an escape, so a raw one can only
        // come from the pretty layout.
        EXPECT_EQ(text.find('\n') != std::string::npos, pretty);
        std::vector<Game> back;
        std::string why;
        ASSERT_TRUE(JsonHelper::FromJson(text, back, why)) << why;
        EXPECT_EQ(back, games);
    }
    EXPECT_EQ(JsonHelper::ToJson(std::vector<Game>{}), R"({"Items":[]})");
}

// ---------------------------------------------------------------- tiles

TEST_F(Promo, ATileTakesThePictureOfItsKind)
{
    engine.registerScene("Kinds", [](Scene& s) {
        for (auto type : {AdType::Banner, AdType::Intersitital, AdType::Native}) {
            auto& go = s.create("Tile" + std::to_string(static_cast<int>(type)));
            go.addComponent<Button>();
            go.addComponent<CrossPromotionAd>().adType = type;
        }
    });
    engine.bootScene("Kinds");
    // The members are filled by position: id, link, interstitial, banner, native. Three different
    // words show which member each kind reads; the kinds are listed in another order than the
    // members, so a mix-up would show.
    auto g = Game{"id", "link", "inter", "banner", "native"};
    std::vector<std::string> got;
    for (auto type : {AdType::Banner, AdType::Intersitital, AdType::Native}) {
        auto* t = tile(type);
        ASSERT_NE(t, nullptr);
        // No list was loaded in this scene, so the game is put into the tile by hand.
        t->currentGame = g;
        got.push_back(t->CurrentGameAdType());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"banner", "inter", "native"}));
}

TEST_F(Promo, ATileWithAPlainImageEndsWithARawImageOnly)
{
    engine.bootScene("Menu");
    auto* t = tile(AdType::Banner);
    ASSERT_NE(t, nullptr);
    // The tile swaps its Image for a RawImage when it starts. Right after booting, the old one may
    // be gone or just disabled; only after a further frame does the test insist that it is gone.
    auto* plain = t->gameObject().getComponent<Image>();
    EXPECT_TRUE(!plain || !plain->enabled()) << "gone (or at least hidden) at once";
    frames(1);
    EXPECT_EQ(t->gameObject().getComponent<Image>(), nullptr);
    ASSERT_NE(t->gameObject().getComponent<RawImage>(), nullptr);
    EXPECT_EQ(t->Icon.get(), t->gameObject().getComponent<RawImage>());
    EXPECT_TRUE(invisible(*t));
}

TEST_F(Promo, APictureLargerThanItsTileIsShownSmallerKeepingItsShape)
{
    server.serve("/wide.png", png(1280, 100)); // twice the banner tile's width
    server.serve("/tall.png", png(110, 1100)); // five times the native tile's height
    boot();
    // Replaces the fetched list before the next scene loads, so the tiles of that scene choose
    // from this one game.
    CrossPromo::ins->loadedGames = {
        Game{"g", "https://x/details?id=g", "", server.url("/wide.png"), server.url("/tall.png")}};
    load("Menu");
    auto* banner = tile(AdType::Banner);
    auto* native = tile(AdType::Native);
    ASSERT_TRUE(until([&] { return banner->Icon->texture && native->Icon->texture; }));
    // Both sides shrink by the same factor: 1280 to 640 is a half, which takes the height from 100
    // to 50.
    EXPECT_EQ(banner->Icon->rectTransform().sizeDelta(), glm::vec2(640.0f, 50.0f));
    // Here the height decides: 1100 to 220 is a fifth, which takes the width from 110 to 22.
    EXPECT_EQ(native->Icon->rectTransform().sizeDelta(), glm::vec2(22.0f, 220.0f));
}

TEST_F(Promo, HostileLinksInADownloadedListNeverReachTheOpenerOrTheLogRaw)
{
    // Each link is to be refused on its own account: mail links, some with attachments or an
    // encoded line break, raw line breaks and terminal escapes, an address without a host, one
    // with a user name, and a store action other than showing a page.
    const std::string links[] = {
        "mailto:someone@example.com?attach=/etc/passwd",
        "mailto:?attach=/etc/passwd",
        "mailto:someone@example.com?subject=hi&attachment=%2Fetc%2Fpasswd",
        "mailto:someone@example.com?subject=hi%0ABcc:all@example.com",
        "https://example.com/\n[error] Prefs: forged line",
        "https://example.com/\x1b]0;owned\x07\x1b[2J",
        "https:///etc/passwd",
        "https://user@example.com/details?id=x",
        "market://launch?id=com.example",
    };
    boot();
    for (const auto& link : links) {
        SCOPED_TRACE(link);
        // As the list brings it: through the document's JSON.
        std::vector<Game> games;
        std::string why;
        Game g{"g", link, server.url("/inter.png"), server.url("/banner.png"), server.url("/native.png")};
        // Writing escapes the control characters and reading restores them, so the tile gets the
        // link with its raw line break or escape byte.
        ASSERT_TRUE(JsonHelper::FromJson(JsonHelper::ToJson(std::vector<Game>{g}), games, why)) << why;
        CrossPromo::ins->loadedGames = games;
        logged.clear();
        load("Menu");
        auto* banner = tile(AdType::Banner);
        // A tile's button works only once its picture is shown, so the test waits for the texture;
        // otherwise the click would fail before the link was ever looked at.
        ASSERT_TRUE(banner && until([&] { return banner->Icon->texture != nullptr; }));
        ASSERT_TRUE(banner->button->click());
        // GoogleTest evaluates the message only when the check fails, so front() isn't called on
        // an empty vector.
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_TRUE(loggedWith("Refused to open"));
        // The cast matters: where char is signed, the bytes of UTF-8 text from 0x80 up are
        // negative and would pass for control characters.
        for (const auto& [level, line] : logged)
            for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
    }
    // Nor the log's file: one line a line, no forged one, no escape byte.
    std::ifstream in(fs::path(dataDir) / "kelbrook.log", std::ios::binary);
    // Reads the raw bytes; the stream was opened as binary, so line breaks are compared just as
    // they were written.
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(file.find("\n[error] Prefs: forged"), std::string::npos);
    // The escaped form, a backslash and an n, has to be present. That proves the link was logged
    // with its line break made harmless, and not simply left out.
    EXPECT_NE(file.find("\\n[error] Prefs: forged"), std::string::npos);
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    EXPECT_EQ(file.find('\x07'), std::string::npos);
}

TEST_F(Promo, ATileWhosePictureFailsOrWithNoOtherGameStaysInvisibleAndTakesNoTap)
{
    // The pictures fail in different ways: not found, a document that isn't a picture, a stall,
    // and an address that is neither http nor https. In the last case the picture does exist, but
    // its game is this app itself.
    struct Case {
        std::vector<Game> games;
        const char* logs; // "" : nothing is fetched
    } cases[] = {
        {{Game{"g", "https://x/details?id=g", "", server.url("/gone.png"), server.url("/gone.png")}},
            "HTTP 404 Not Found"},
        {{Game{"g", "https://x/details?id=g", "", server.url("/list.json"), server.url("/list.json")}},
            "not a picture"},
        {{Game{"g", "https://x/details?id=g", "", server.url("/stall.png"), server.url("/stall.png")}},
            "Operation timed out"},
        {{Game{"g", "https://x/details?id=g", "", "file:///etc/hostname", "file:///etc/hostname"}},
            "only http and https"},
        {{Game{"self", Constids::storeWebPage(), "", server.url("/banner.png"), server.url("/banner.png")}},
            "no other game to show"},
    };
    boot();
    for (const auto& c : cases) {
        CrossPromo::ins->loadedGames = c.games;
        logged.clear();
        // Taken before the load so that the comparison below covers this case alone. It matters
        // for the last one, whose banner address would answer if a tile asked for it.
        const int pictures = server.hits("/banner.png");
        load("Menu");
        for (auto* t : all<CrossPromotionAd>()) {
            EXPECT_TRUE(invisible(*t)) << c.logs;
            // click() returning false shows that the button turned the tap down, not merely that
            // nothing was opened.
            EXPECT_FALSE(t->button->click()) << c.logs;
        }
        EXPECT_TRUE(loggedWith(c.logs)) << c.logs;
        EXPECT_EQ(server.hits("/banner.png"), pictures) << "no game, no picture";
    }
    EXPECT_TRUE(opened.empty());
}

// ---------------------------------------------------------------- the game's scenes

using gmtest::Gameplay;

// Runs the panel in the game's own scene, on another fixture, to check that the parts tested above
// are wired together there.
TEST_F(Gameplay, TheRateUsPanelRatesWithStars)
{
    std::vector<std::string> opened;
    kb::AddressOpener::of(engine).setLauncher([&](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    play(2, 1);
    startedCountdown(0.2f);
    frames(1);
    ASSERT_TRUE(engine.pressButton("openrateus"));
    auto* rate = gm->rateuscanvas->getComponent<RateUsStarManager>();
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->stars.size(), 5u);
    // Unlike activeSelf, activeInHierarchy also needs every parent to be active. Once the star is
    // pressed, the same check on the mail button therefore shows that the panel is really open.
    EXPECT_FALSE(rate->buttonRateUs->activeInHierarchy());
    EXPECT_FALSE(rate->buttonWriteUs->activeInHierarchy());
    ASSERT_TRUE(engine.pressButton("RateUsStarManager.OnClicked")); // the first star
    EXPECT_TRUE(rate->buttonWriteUs->activeInHierarchy());
    ASSERT_TRUE(engine.pressButton("SendEmail"));
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix.
    EXPECT_EQ(opened[0].rfind("mailto:", 0), 0u);
    // The address that the panel builds has to pass this check as well, although the mail links of
    // a downloaded list are refused.
    EXPECT_TRUE(kb::AddressOpener::allowed(opened[0]));
    ASSERT_TRUE(engine.pressButton("sharetext.shareText"));
    EXPECT_EQ(kb::ActivityBridge::of(engine).shares().size(), 1u);
}

} // namespace
