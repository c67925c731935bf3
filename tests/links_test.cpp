// The outward links of the engine layer: opening addresses with the desktop
// (the allowlist, one argument and no shell, no opener), the activity bridge
// (the share intent, the clipboard and its notice, misuse), and web requests
// against a local server (documents, pictures, and every way a fetch fails).

#include "platform/core/Engine.hpp"
#include "platform/services/ActivityBridge.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/services/WebRequest.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/PictureDecoder.hpp"
#include "web_server.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace kb;

namespace {

// Steps an engine with an empty scene one sixtieth of a second at a time, and judges the opener,
// the activity bridge and the web requests by their results and by the trace and log lines they
// leave. The outside world is replaced: a callback or a helper program takes the place of the
// desktop's opener, a callback that of the clipboard, and a local server that of the web. Child
// processes and downloads run in real time but report back during a frame, so tests that wait for
// them alternate frames with short sleeps, up to a fixed bound.
constexpr float kFrame = 1.0f / 60.0f;

struct LinksTest : ::testing::Test {
    std::vector<std::string> trace; // "<kind> <text>"
    std::vector<std::pair<LogLevel, std::string>> logged;
    // Declared after the two vectors, so it is destroyed before them and its callbacks cannot
    // write to vectors that are already gone.
    Engine engine{EngineConfig{"", true, false}};

    LinksTest()
    {
        engine.setTrace([this](const std::string& l) {
            // Drops everything up to the first space after "f=", so "f=12 open x" becomes "open
            // x". In a line without "f=" both searches give npos, and npos + 1 wraps to 0, which
            // keeps the whole line.
            auto at = l.find(' ', l.find("f="));
            trace.push_back(l.substr(at + 1));
        });
        engine.log().addSink([this](LogLevel level, const std::string& l) { logged.emplace_back(level, l); });
        engine.registerScene("Empty", [](Scene&) {});
        engine.bootScene("Empty");
    }
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    bool loggedWith(const std::string& fragment) const
    {
        for (auto& [level, line] : logged)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    int tracedCount(const std::string& prefix) const
    {
        int n = 0;
        // rfind from position 0 can only match at the very start, so this counts lines that begin
        // with the prefix, not lines that contain it.
        for (auto& t : trace) n += t.rfind(prefix, 0) == 0;
        return n;
    }
};

// ---------------------------------------------------------------- opener

struct OpenerTest : LinksTest {
    std::vector<std::string> launched;
    // The engine belongs to the base class and is therefore already built when this reference is
    // bound.
    AddressOpener& opener = AddressOpener::of(engine);
    OpenerTest()
    {
        // Takes the place of starting a program, so nothing opens on the desktop. Returning true
        // reports a successful start, which open() passes on as its own result.
        opener.setLauncher([this](const std::string& a) {
            launched.push_back(a);
            return true;
        });
    }
};

TEST_F(OpenerTest, OnlyTheGamesSchemesReachTheOpener)
{
    struct Case {
        std::string address;
        bool opened;
    } cases[] = {
        {"market://details?id=com.vantrello.kelbrook", true},
        {"market://search?q=pub: Vantrello", true},
        {"mailto:support@vantrello.com?subject=Hi%20there&body=a%26b", true},
        {"https://example.com/page?x=1&referrer=utm_source=Kelbrook", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"ftp://example.com/file", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {" https://example.com/", false},
        {"https://example.com/\nfile:///etc/passwd", false},
        {"https://example.com/\x1b[2J", false},
        {"market:", false},
        {"httpx://example.com/", false},
        {"", false},
        // Of an allowed scheme, but not of a safe shape.
        {"mailto:a@example.com?attach=/etc/passwd", false},
        {"mailto:a@example.com?subject=x&Attachment=%2Fetc%2Fpasswd", false},
        {"mailto:a@example.com?to=b@example.com", false},
        {"mailto:a@example.com?subject=x%0ABcc:all@example.com", false},
        {"mailto:a@example.com%0Dx?subject=x", false},
        {"mailto:a@example.com?body=broken%zz", false},
        {"mailto:a@example.com?body=line%0Aline&cc=c@example.com&bcc=d@example.com", true},
        {"mailto:a@example.com", true},
        {"https:///etc/passwd", false},
        {"https:example.com", false},
        {"https://user:secret@example.com/", false},
        {"https://example.com@evil.example/", false},
        {"https://exa mple.com/", false},
        {"https://example.com:99999/", false},
        {"http://[::1]:8080/x", true},
        {"market://details?id=com.vantrello.other&referrer=utm_source=Kelbrook", true},
        {"market://details?id=../../etc", false},
        {"market://details?id=", false},
        {"market://launch?id=com.vantrello.other", false},
        {"market://search?q=", false},
    };
    for (const auto& c : cases) {
        launched.clear();
        logged.clear();
        EXPECT_EQ(opener.open(c.address), c.opened) << c.address;
        if (c.opened) {
            ASSERT_EQ(launched.size(), 1u) << c.address;
            EXPECT_EQ(launched[0], c.address) << "the opener gets the address unchanged";
        } else {
            EXPECT_TRUE(launched.empty()) << c.address << " reached the opener";
            EXPECT_TRUE(loggedWith("Refused to open")) << c.address;
        }
    }
    EXPECT_EQ(
        tracedCount("open "), std::count_if(std::begin(cases), std::end(cases), [](auto& c) { return c.opened; }));
}

std::string readWhole(const std::string& path)
{
    // Binary mode and iterators keep every byte, including the NUL that the record is compared
    // with.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (in real time, bounded) for a file the stand-in opener writes.
bool waitForFile(const std::string& path)
{
    // 500 tries of 10 ms give up after about five seconds.
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(LinksTest, TheOpenerProgramGetsTheAddressAsItsOneArgumentWithoutAShell)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / "kb_opener";
    std::filesystem::create_directories(dir);
    const std::string record = (dir / "args").string();
    // A record left by an earlier run would end the wait below before the helper has written
    // anything.
    std::filesystem::remove(record);
    ::setenv("KB_RECORD_ARGS", record.c_str(), 1);
    ::unsetenv("KB_RECORD_EXIT");

    auto& opener = AddressOpener::of(engine);
    opener.useProgram(std::string(KB_TEST_HELPER_DIR) + "/record_args");
    // Quotes, a semicolon, $(...) and spaces: a shell would split or run them.
    const std::string address = "mailto:a@b.c?subject=x y; touch " + (dir / "ran").string() + " $(id) 'q' \"w\" `z`";
    ASSERT_TRUE(opener.open(address));
    ASSERT_TRUE(waitForFile(record));
    // The record must be the address followed by a single NUL. An address split into several
    // arguments, or changed by a shell, would not match.
    EXPECT_EQ(readWhole(record), address + std::string(1, '\0'));
    // The address contains a touch command for this path, so the file would appear if a shell had
    // run it.
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
    // The exit status is picked up during frames, so a wrongly reported failure needs a few of
    // them to reach the log.
    frames(3);
    EXPECT_FALSE(loggedWith("could not open")) << "a clean exit is not a failure";
}

TEST_F(LinksTest, AnOpenerThatFailsOrIsMissingIsLoggedAndTheGameGoesOn)
{
    auto& opener = AddressOpener::of(engine);
    opener.useProgram("kelbrook-no-such-opener-anywhere");
    // A program that cannot be found fails inside the call itself, unlike the one below, which
    // starts and fails later.
    EXPECT_FALSE(opener.open("https://example.com/"));
    EXPECT_TRUE(loggedWith("no opener on this machine"));

    const auto record = std::filesystem::path(::testing::TempDir()) / "kb_opener_fail";
    std::filesystem::remove(record);
    ::setenv("KB_RECORD_ARGS", record.c_str(), 1);
    ::setenv("KB_RECORD_EXIT", "4", 1);
    opener.useProgram(std::string(KB_TEST_HELPER_DIR) + "/record_args");
    // True only says that the program started. Its exit status of 4 becomes known afterwards and
    // can only show up in the log.
    ASSERT_TRUE(opener.open("market://details?id=x"));
    ASSERT_TRUE(waitForFile(record.string()));
    // Sleeping gives the process time to end and the frame lets the engine notice it. The loop
    // stops at the first report, or after about two seconds.
    for (int i = 0; i < 200 && !loggedWith("could not open"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frames();
    }
    ::unsetenv("KB_RECORD_EXIT");
    EXPECT_TRUE(loggedWith("The opener could not open 'market://details?id=x' (exit status 4)"));

    // With no launcher at all, an address that would be allowed is still not opened, and the log
    // says so.
    opener.setLauncher(nullptr);
    EXPECT_FALSE(opener.open("https://example.com/"));
    EXPECT_TRUE(loggedWith("Not opened"));
    frames();
}

// ---------------------------------------------------------------- bridge

// The share as the game sends it.
void share(ActivityBridge& bridge, const std::string& subject, const std::string& text)
{
    const std::string cls = ActivityBridge::kIntentClass;
    // The intent only collects the action, the type and the two texts. Nothing is shared until
    // startActivity receives it, so that call has to come last.
    auto intent = bridge.create(cls);
    bridge.call(intent, "setAction", {bridge.getStatic(cls, "ACTION_SEND")});
    bridge.call(intent, "setType", {std::string("text/plain")});
    bridge.call(intent, "putExtra", {bridge.getStatic(cls, "EXTRA_SUBJECT"), subject});
    bridge.call(intent, "putExtra", {bridge.getStatic(cls, "EXTRA_TEXT"), text});
    bridge.call(bridge.currentActivity(), "startActivity", {intent});
}

TEST_F(LinksTest, AShareWithoutAWindowIsOnTheTraceOnly)
{
    auto& bridge = ActivityBridge::of(engine);
    share(bridge, "Kelbrook", "PLAY THIS");
    ASSERT_EQ(bridge.shares().size(), 1u);
    EXPECT_EQ(bridge.shares()[0].subject, "Kelbrook");
    EXPECT_EQ(bridge.shares()[0].text, "PLAY THIS");
    // No clipboard was set on the bridge, so the share is recorded but not marked as copied, and
    // no notice appears. That is a normal outcome and must not be logged as an error.
    EXPECT_FALSE(bridge.shares()[0].copied);
    EXPECT_EQ(tracedCount("share Kelbrook | PLAY THIS"), 1);
    EXPECT_EQ(bridge.noticeShown(), "");
    for (auto& [level, line] : logged) EXPECT_NE(level, LogLevel::Error) << line;
}

TEST_F(LinksTest, AShareOnTheDesktopGoesToTheClipboardWithANoticeForThreeSeconds)
{
    auto& bridge = ActivityBridge::of(engine);
    std::vector<std::string> clipboard;
    bridge.setClipboard([&](const std::string& t) {
        clipboard.push_back(t);
        return true;
    });
    engine.setTimeScale(0.0f); // a paused game still shows and clears the notice
    share(bridge, "Kelbrook", "PLAY THIS & that");
    // Subject and text reach the clipboard as one string with a line break between them.
    ASSERT_EQ(clipboard, std::vector<std::string>{"Kelbrook\nPLAY THIS & that"});
    EXPECT_TRUE(bridge.shares().back().copied);
    EXPECT_NE(bridge.noticeShown().find("Copied to the clipboard"), std::string::npos);
    // The scene is empty, so the only Text that can be found is the one the notice puts up. It
    // must be gone again once the notice ends.
    auto* text = engine.findObjectOfType<Text>();
    ASSERT_NE(text, nullptr) << "the notice is on screen";
    EXPECT_TRUE(text->visible());

    // Three seconds are about 180 frames. After 170 the notice must still be there, and after 190
    // it must be gone; the ten frames on either side absorb rounding in the sum of the steps.
    frames(static_cast<int>(ActivityBridge::kNoticeSeconds / kFrame) - 10);
    EXPECT_NE(bridge.noticeShown(), "");
    frames(20);
    EXPECT_EQ(bridge.noticeShown(), "");
    EXPECT_EQ(engine.findObjectOfType<Text>(), nullptr);

    // When the clipboard refuses, the share is still recorded, but as not copied, and the notice
    // tells the player so.
    bridge.setClipboard([](const std::string&) { return false; });
    share(bridge, "Kelbrook", "again");
    EXPECT_FALSE(bridge.shares().back().copied);
    EXPECT_NE(bridge.noticeShown().find("Couldn't copy"), std::string::npos);
}

TEST_F(LinksTest, BridgeMisuseIsALogLineNotACrash)
{
    auto& bridge = ActivityBridge::of(engine);
    auto intent = bridge.create(ActivityBridge::kIntentClass);
    struct Case {
        const char* what;
        // Held as a function so that the call runs later in the loop, after the log is cleared and
        // inside the check for exceptions.
        std::function<BridgeValue()> call;
        const char* logs;
    } cases[] = {
        {"unknown class", [&] { return BridgeValue(bridge.create("android.content.NoSuchThing")); }, "no class"},
        {"static of an unknown class", [&] { return bridge.getStatic("com.nowhere.X", "Y"); }, "no class"},
        {"unknown static", [&] { return bridge.getStatic(ActivityBridge::kIntentClass, "ACTION_NOPE"); },
            "no static field 'ACTION_NOPE'"},
        {"unknown method", [&] { return bridge.call(intent, "setFlags", {std::string("1")}); }, "no method 'setFlags'"},
        {"method on no object", [&] { return bridge.call(nullptr, "setType", {std::string("x")}); }, "on no object"},
        {"wrong arguments", [&] { return bridge.call(intent, "putExtra", {std::string("only one")}); }, "takes"},
        {"start with no intent", [&] { return bridge.call(bridge.currentActivity(), "startActivity", {}); },
            "takes an intent"},
    };
    for (auto& c : cases) {
        logged.clear();
        BridgeValue v;
        EXPECT_NO_THROW(v = c.call()) << c.what;
        // A failed call gives back either no value or an object reference that is null. The null
        // form is needed because create returns an object, which the first case wraps in a
        // BridgeValue.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(v) ||
            (std::holds_alternative<std::shared_ptr<BridgeObject>>(v) && !std::get<2>(v)))
            << c.what;
        EXPECT_TRUE(loggedWith(c.logs)) << c.what;
    }
    // An intent that nothing handles shares nothing.
    bridge.call(intent, "setType", {std::string("image/png")});
    bridge.call(bridge.currentActivity(), "startActivity", {intent});
    EXPECT_TRUE(bridge.shares().empty());
    EXPECT_TRUE(loggedWith("nothing here handles"));
}

// ---------------------------------------------------------------- web

std::string png(int w, int h)
{
    // Four bytes for each pixel, all of them 200: a plain picture whose size is the only thing the
    // tests look at.
    std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4), 200);
    std::string out;
    // The writer hands over the encoded bytes through a plain function pointer, so the lambda
    // cannot capture, and the string to append to travels as the context argument.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

struct WebTest : LinksTest {
    webtest::WebServer server;
    WebRequests& requests = WebRequests::of(engine);
    WebTest()
    {
        requests.setPictureDecoder(kb::window::decodePicture);
        // Small limits let short answers and short waits reach them. The document and picture
        // limits differ, so the number in an error text tells which of the two was applied.
        requests.limits.connectTimeoutMs = 2000;
        requests.limits.totalTimeoutMs = 400;
        requests.limits.maxDocumentBytes = 4096;
        requests.limits.maxPictureBytes = 8192;
        requests.limits.maxRedirects = 3;
        server.serve("/list.json", R"({"Items":[]})");
        server.serve("/tile.png", png(12, 7));
        std::string damaged = png(12, 7);
        // The first half of a real PNG keeps its signature, so the data looks like a picture at
        // the start and only fails once it is decoded.
        damaged.resize(damaged.size() / 2);
        damaged += std::string(40, '\x7f');
        server.serve("/damaged.png", damaged);
        // Named like a picture but holding text, so the content has to decide, not the name.
        server.serve("/text.png", "this is not a picture");
    }
    // Steps frames until the request is done (bounded in real time).
    void finish(WebRequest& r)
    {
        // Frames move the request along and the sleeps leave real time for the server to answer.
        // After ten seconds the loop gives up and the caller's isDone check fails, so the test
        // doesn't hang.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!r.isDone() && std::chrono::steady_clock::now() < until) {
            frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(WebTest, DocumentsAndPicturesArriveAndEveryFailureEndsWithItsErrorText)
{
    ASSERT_TRUE(server.up());
    // Http stands for an answer with an error status. Network covers every other failure,
    // including those after a good answer: too large, too many redirects, or not decodable as a
    // picture.
    enum class Ends { Ok, Network, Http };
    // The limits are tested on both sides: 4096 bytes pass and 4097 fail, three redirects pass and
    // four fail. The chunked picture of 9000 bytes is measured against the picture limit of 8192.
    struct Case {
        std::string path;
        bool picture;
        Ends ends;
        std::string error; // a part of the error text
    } cases[] = {
        {"/list.json", false, Ends::Ok, ""},
        {"/hops/3", false, Ends::Ok, ""},
        {"/bytes/4096", false, Ends::Ok, ""},
        {"/tile.png", true, Ends::Ok, ""},
        {"/nowhere.json", false, Ends::Http, "HTTP 404 Not Found"},
        {"/nowhere.png", true, Ends::Http, "HTTP 404"},
        {"/stall", false, Ends::Network, "Operation timed out"},
        {"/stall.png", true, Ends::Network, "Operation timed out"},
        {"/bytes/4097", false, Ends::Network, "larger than the limit of 4096 bytes"},
        {"/chunked/100000", false, Ends::Network, "larger than the limit of 4096 bytes"},
        {"/chunked/9000", true, Ends::Network, "larger than the limit of 8192 bytes"},
        {"/hops/4", false, Ends::Network, "redirect"},
        {"/to-file", false, Ends::Network, "file"},
        {"/text.png", true, Ends::Network, "not a picture"},
        {"/damaged.png", true, Ends::Network, "not a picture"},
    };
    for (const auto& c : cases) {
        auto r = c.picture ? WebRequest::getTexture(engine, server.url(c.path))
                           : WebRequest::get(engine, server.url(c.path));
        auto op = r->send();
        EXPECT_FALSE(r->isDone()) << c.path << ": a request never completes inside the call";
        finish(*r);
        ASSERT_TRUE(r->isDone()) << c.path;
        EXPECT_TRUE(op->isDone()) << c.path;
        EXPECT_EQ(r->isNetworkError(), c.ends == Ends::Network) << c.path << ": " << r->error();
        EXPECT_EQ(r->isHttpError(), c.ends == Ends::Http) << c.path << ": " << r->error();
        if (c.ends == Ends::Ok) {
            EXPECT_EQ(r->error(), "") << c.path;
            EXPECT_EQ(r->responseCode(), 200) << c.path;
            if (c.picture) {
                ASSERT_NE(r->texture(), nullptr) << c.path;
                EXPECT_EQ(r->texture()->width, 12);
                EXPECT_EQ(r->texture()->height, 7);
            } else {
                EXPECT_FALSE(r->text().empty()) << c.path;
            }
        } else {
            // A failed request hands out neither text nor picture, even when the server did
            // answer, as with a 404.
            EXPECT_NE(r->error().find(c.error), std::string::npos) << c.path << ": " << r->error();
            EXPECT_EQ(r->text(), "") << c.path;
            EXPECT_EQ(r->texture(), nullptr) << c.path;
        }
        r->dispose();
    }
    EXPECT_EQ(requests.inFlight(), 0u) << "nothing is left hanging";
    // Following /hops/3 takes three redirects, through 2 and 1 to 0. Starting at /hops/4, the
    // three allowed ones end at 1, so /hops/0 is reached once in all.
    EXPECT_EQ(server.hits("/hops/0"), 1) << "three hops land; four are one too many";
}

TEST_F(WebTest, AddressesThatAreNotWebAndOfflineRunsFailWithoutTouchingTheNetwork)
{
    struct Case {
        std::string url;
        bool offline;
        std::string error;
    } cases[] = {
        {"file:///etc/hostname", false, "only http and https"},
        {"ftp://127.0.0.1/list.json", false, "only http and https"},
        {"gopher://127.0.0.1/", false, "only http and https"},
        {"http://", false, "only http and https"},
        {"http://127.0.0.1/a b", false, "only http and https"},
        {"", false, "no address"},
        {server.url("/list.json"), true, "no internet"},
    };
    for (const auto& c : cases) {
        // Set for every case, because the state belongs to the engine and would otherwise carry
        // over. The last address is a good one and fails only for being offline.
        Reachability::of(engine).setReachable(!c.offline);
        auto r = WebRequest::get(engine, c.url);
        r->send();
        // Even a request refused outright reports nothing inside send(). It ends with the next
        // frame, so callers can rely on the same order for every outcome.
        EXPECT_FALSE(r->isDone());
        frames();
        ASSERT_TRUE(r->isDone()) << c.url << ": a refused request ends in the same frame";
        EXPECT_TRUE(r->isNetworkError()) << c.url;
        EXPECT_NE(r->error().find(c.error), std::string::npos) << c.url << ": " << r->error();
    }
    EXPECT_EQ(server.hits("/list.json"), 0);
}

TEST_F(WebTest, DroppingARunningRequestCancelsIt)
{
    // A full minute, far beyond the five seconds waited below, so the time limit cannot be what
    // ends the request.
    requests.limits.totalTimeoutMs = 60000;
    {
        // This is the only handle to the request, so leaving the block releases it while the
        // server is still holding back its answer.
        auto r = WebRequest::get(engine, server.url("/stall"));
        r->send();
        frames(3);
        EXPECT_EQ(requests.inFlight(), 1u);
    } // dropped, as an unloaded scene drops its sequences
    for (int i = 0; i < 500 && requests.inFlight() > 0; ++i) {
        frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(requests.inFlight(), 0u) << "a cancelled request doesn't wait for its time limit";

    auto r = WebRequest::get(engine, server.url("/stall"));
    r->send();
    // Disposing of a request that is still held ends it as a network error with its own text, so a
    // waiting caller is released and not left hanging.
    r->dispose();
    finish(*r);
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->error(), "cancelled");
}

TEST_F(WebTest, ManyRequestsAtOnceEachGetTheirOwnAnswer)
{
    std::vector<std::shared_ptr<WebRequest>> rs;
    requests.limits.maxDocumentBytes = 1 << 20;
    // The 400 ms of the fixture could be too short for thirteen requests at once.
    requests.limits.totalTimeoutMs = 5000;
    // The sizes run from 100 to 111 and are all different, so an answer given to the wrong request
    // shows up as a wrong length.
    for (int i = 0; i < 12; ++i) rs.push_back(WebRequest::get(engine, server.url("/bytes/" + std::to_string(100 + i))));
    rs.push_back(WebRequest::get(engine, server.url("/stall"))); // does not hold up the rest
    for (auto& r : rs) r->send();
    // Only the twelve that get an answer are awaited. The stalled one is dropped at the end of the
    // test while it may still be running.
    for (int i = 0; i < 12; ++i) {
        finish(*rs[static_cast<std::size_t>(i)]);
        EXPECT_EQ(rs[static_cast<std::size_t>(i)]->text().size(), static_cast<std::size_t>(100 + i));
    }
}

} // namespace
