/*
 * Simulates the advert networks with one list of advert records, one event queue and a trace line
 * for each change. A load adds a record, settles at once whether it will fill, and posts the
 * outcome; afterLateUpdate later delivers it, which updates the record and calls back the object
 * that asked. Showing uses up a loaded advert, suspends the engine and posts its end, and
 * endFullscreen acts on the first end to arrive, from the timer or from a click. Queued work
 * carries advert ids and looks the record up again when it runs, because the advert may have been
 * replaced or ended in between.
 */
#include "platform/services/AdNetworks.hpp"

#include "platform/services/Reachability.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kb {

namespace {

constexpr double kDueSlack = 1e-6; // float frame times add up a hair short

// Strips spaces and tabs only, so a newline stays part of the value. Text made of blanks comes
// back empty, which both setting parsers turn into an error.
std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// A plain, finite, non-negative number of seconds, all of the text.
bool parseSeconds(const std::string& text, float& out)
{
    if (text.empty()) return false;
    // strtod reports overflow and underflow through errno and never clears it, so an old error
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, so "5s" is refused, and so is "." because
    // nothing was read. The upper limit is 86400, and out is written only once every check has
    // passed.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 86400.0) return false;
    // strtod also reads "inf", "nan" and hex; only digits and a point are seconds here.
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    out = static_cast<float>(v);
    return true;
}

// %g drops trailing zeros, so 5.0 is traced as "5" and 2.5 as "2.5".
std::string seconds(float s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(s));
    return buf;
}

const char* positionName(AdPosition p) { return p == AdPosition::Top ? "top" : "bottom"; }

} // namespace

// ---------------------------------------------------------------- settings

std::string parseAdFill(std::string_view setting, AdSettings& into)
{
    // Items are applied to a copy, and the caller's settings change only when the whole list
    // parses. With "banner=2,foo=1" the second item is an error and the banner setting stays as it
    // was.
    AdSettings out = into;
    std::string text = trimmed(setting);
    if (text.empty()) return "an ad fill setting is empty (all, none, seconds, or network=value,...)";
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        std::string item =
            trimmed(std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        // The last item moves from past the end, which stops the loop. A trailing comma leaves
        // from equal to the size, so one more round runs and reports the empty item. For
        // "none,video=2.5", from goes 0, 5, 15 with a size of 14.
        from = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) return "an ad fill setting has an empty item: '" + text + "'";
        std::string network, value = item;
        if (auto eq = item.find('='); eq != std::string::npos) {
            network = trimmed(std::string_view(item).substr(0, eq));
            value = trimmed(std::string_view(item).substr(eq + 1));
        }
        AdFill fill;
        float s = 0;
        // A value of 0 seconds is stored as an immediate fill, so the After mode set here has a
        // delay above zero.
        if (value == "all" || value == "always")
            fill = AdFill::always();
        else if (value == "none" || value == "never")
            fill = AdFill::never();
        else if (parseSeconds(value, s))
            fill = s > 0 ? AdFill::after(s) : AdFill::always();
        else
            return "ad fill '" + value + "' is not all, none or a number of seconds";
        // A bare mode overwrites all four networks, including those named earlier in the list, so
        // it belongs first: "none,video=2.5" lets only video fill, while "video=2.5,none" lets
        // nothing fill.
        if (network.empty())
            out.banner = out.interstitial = out.second = out.video = fill;
        else if (network == "banner")
            out.banner = fill;
        else if (network == "interstitial")
            out.interstitial = fill;
        else if (network == "second")
            out.second = fill;
        else if (network == "video")
            out.video = fill;
        else
            return "ad fill network '" + network + "' is not banner, interstitial, second or video";
    }
    into = out;
    return {};
}

std::string parseAdEnding(std::string_view setting, AdSettings& into)
{
    std::string text = trimmed(setting);
    std::string mode = text, arg;
    bool hasArg = false;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        mode = text.substr(0, colon);
        arg = text.substr(colon + 1);
        hasArg = true;
    }
    // Starts from the current ending, so "skip" without seconds keeps the seconds already set. As
    // with the fills, an error leaves the caller's settings alone.
    AdEnding e = into.ending;
    if (mode == "finish")
        e.mode = AdEnding::Mode::Finish;
    else if (mode == "skip")
        e.mode = AdEnding::Mode::Skip;
    else if (mode == "fail" && !hasArg)
        e.mode = AdEnding::Mode::Fail;
    else if (mode == "wait" && !hasArg)
        e.mode = AdEnding::Mode::Wait;
    else
        return "ad ending '" + text + "' is not finish[:seconds], skip[:seconds], fail or wait";
    // The argument is not trimmed, and parseSeconds takes only digits and a point, so "skip:3"
    // works while "skip:" and "skip: 3" are errors.
    if (hasArg && !parseSeconds(arg, e.seconds)) return "ad ending seconds '" + arg + "' is not a number of seconds";
    into.ending = e;
    return {};
}

// These words are part of the trace format, so changing one changes the trace. With no default
// case a compiler can warn about a kind that has no name here; "?" is left for values outside the
// enumeration.
const char* adKindName(AdKind k)
{
    switch (k) {
    case AdKind::Banner: return "banner";
    case AdKind::Interstitial: return "interstitial";
    case AdKind::SecondInterstitial: return "second-interstitial";
    case AdKind::Video: return "video";
    }
    return "?";
}

const char* adStateName(AdState s)
{
    switch (s) {
    case AdState::Requested: return "requested";
    case AdState::Loaded: return "loaded";
    case AdState::Failed: return "failed";
    case AdState::Shown: return "shown";
    case AdState::Hidden: return "hidden";
    case AdState::Closed: return "closed";
    case AdState::Finished: return "finished";
    case AdState::Skipped: return "skipped";
    case AdState::ShowFailed: return "show-failed";
    case AdState::Destroyed: return "destroyed";
    }
    return "?";
}

const char* showResultName(ShowResult r)
{
    switch (r) {
    case ShowResult::Finished: return "Finished";
    case ShowResult::Skipped: return "Skipped";
    case ShowResult::Failed: return "Failed";
    }
    return "?";
}

// Looks through the whole history, not just the current state: a banner that loaded, showed and
// was hidden has still reached Loaded.
bool Advert::reached(AdState s) const { return std::find(history.begin(), history.end(), s) != history.end(); }

// ---------------------------------------------------------------- the system

AdNetworks::AdNetworks(Engine& engine, AdSettings settings)
    : engine_(&engine)
    , settings_(std::move(settings))
    , banners_(*this)
    , second_(*this)
    , video_(*this)
{
    // Installed now, so that no event handler adds a system mid-frame.
    Reachability::of(engine);
}

// The adverts' objects see the network gone before any of it is taken down.
AdNetworks::~AdNetworks() { release(); }

// The networks keep a pointer to this system and read its settings at each request or show, so
// settings changed after installation apply from the next one on.
AdNetworks& AdNetworks::of(Engine& engine) { return engine.systemOrAdd<AdNetworks>(); }

AdNetworks& AdNetworks::install(Engine& engine, AdSettings settings)
{
    AdNetworks& n = of(engine);
    n.settings_ = std::move(settings);
    return n;
}

bool AdNetworks::internetReachable() const { return Reachability::of(*engine_).reachable(); }

const Advert* AdNetworks::advert(int id) const
{
    // Ids start at 1 and are the index plus one, which works because records are never removed. An
    // id of 0, which an advert object has before its first load, finds nothing.
    if (id < 1 || static_cast<std::size_t>(id) > adverts_.size()) return nullptr;
    return &adverts_[static_cast<std::size_t>(id - 1)];
}

Advert* AdNetworks::find(int id) { return const_cast<Advert*>(static_cast<const AdNetworks*>(this)->advert(id)); }

const Advert* AdNetworks::last(AdKind kind) const
{
    for (auto it = adverts_.rbegin(); it != adverts_.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

// Counts adverts, not events: a banner shown, hidden and shown again adds one to the Shown count.
int AdNetworks::count(AdKind kind, AdState state) const
{
    int n = 0;
    for (auto& a : adverts_)
        if (a.kind == kind && a.reached(state)) ++n;
    return n;
}

void AdNetworks::traceLine(const std::string& text) { engine_->trace("ad", text); }

Advert& AdNetworks::newAdvert(AdKind kind, const std::string& unit, const std::string& detail)
{
    Advert a;
    a.id = static_cast<int>(adverts_.size()) + 1;
    a.kind = kind;
    a.unit = unit;
    // Written straight into the history because the first trace line also names the unit. A third
    // advert that is a top banner without a unit prints "banner#3 requested - top".
    a.history.push_back(AdState::Requested);
    adverts_.push_back(std::move(a));
    // A deque keeps references to its elements valid when more are added at the end, so callers
    // may hold this one while other adverts are requested.
    Advert& ref = adverts_.back();
    std::string line = std::string(adKindName(kind)) + "#" + std::to_string(ref.id) + " requested " +
        (unit.empty() ? std::string("-") : unit);
    if (!detail.empty()) line += " " + detail;
    traceLine(line);
    return ref;
}

// Records whatever it is given, repeats included, and doesn't check that the step makes sense.
// Callers test the advert's flags first so that the trace has no false changes.
void AdNetworks::setState(Advert& a, AdState s, const std::string& detail)
{
    a.state = s;
    a.history.push_back(s);
    std::string line = std::string(adKindName(a.kind)) + "#" + std::to_string(a.id) + " " + adStateName(s);
    if (!detail.empty()) line += " " + detail;
    traceLine(line);
}

// Retiring twice does nothing, since the first call sets gone. That flag also makes a fill still
// in the queue drop its result.
void AdNetworks::retire(int id)
{
    Advert* a = find(id);
    if (!a || a->gone) return;
    a->gone = true;
    if (a->onScreen) return; // a full-screen advert plays on to its end
    a->loaded = false;
    a->visible = false;
    // An advert that closed, finished or was skipped has had its last trace line, so only one that
    // never ran to an end, such as a failed or unused one, is reported as destroyed.
    bool ended = a->reached(AdState::Closed) || a->reached(AdState::Finished) || a->reached(AdState::Skipped);
    if (!ended) setState(*a, AdState::Destroyed);
}

// Both conditions must be met before f runs: the frame keeps a zero delay out of the current
// frame, and the time holds back longer ones. Posted in frame 100 at 10.0 with a delay of 2, it
// waits for frame 101 or later and a time of about 12.0. A negative delay counts as zero.
void AdNetworks::post(float delay, std::function<void()> f)
{
    const Time& t = engine_->time();
    pending_.push_back({t.frameCount + 1, t.unscaledTime + std::max(0.0f, delay), order_++, std::move(f)});
}

void AdNetworks::fill(Advert& a, const AdFill& how, std::function<void(bool, const std::string&)> done)
{
    // The outcome is fixed at the moment of the request, so losing or regaining the network during
    // a fill delay changes nothing. The first matching reason wins, and failures have no delay, so
    // they arrive in the next frame even when the setting is a delayed fill.
    std::string reason;
    float delay = 0.0f;
    if (a.unit.empty())
        reason = "no ad unit";
    else if (!internetReachable())
        reason = "network error";
    else if (how.mode == AdFill::Mode::Never)
        reason = "no fill";
    else if (how.mode == AdFill::Mode::After)
        delay = how.seconds;
    int id = a.id;
    post(delay, [this, id, reason, done = std::move(done)] {
        Advert* ad = find(id);
        // An advert retired while it waited gets no Loaded or Failed state, and its requester
        // isn't called.
        if (!ad || ad->gone) return;
        if (reason.empty()) {
            ad->loaded = true;
            setState(*ad, AdState::Loaded);
        } else {
            setState(*ad, AdState::Failed, reason);
        }
        if (done) done(reason.empty(), reason);
    });
}

void AdNetworks::putOnScreen(Advert& a, std::function<void(AdState)> ended)
{
    a.onScreen = true;
    // A rising number marks the newest advert shown, which fullscreen() uses to pick the one on
    // top.
    a.shownOrder = ++shownCount_;
    a.loaded = false; // used up
    const AdEnding& e = settings_.ending;
    std::string detail;
    // In this mode no end is queued, so only report() can take the advert down.
    if (e.mode == AdEnding::Mode::Wait) {
        a.endsAt = -1.0;
        detail = "until closed";
    } else {
        a.endsAt = engine_->time().unscaledTime + e.seconds;
        detail = "for " + seconds(e.seconds) + "s";
        // Interstitials close whatever the ending mode is. Only a video tells Skip from Finish,
        // and in Fail mode VideoNetwork::show turns a video away before it gets here.
        AdState how = AdState::Closed;
        if (a.kind == AdKind::Video) how = e.mode == AdEnding::Mode::Skip ? AdState::Skipped : AdState::Finished;
        int id = a.id;
        post(e.seconds, [this, id, how] { endFullscreen(id, how); });
    }
    setState(a, AdState::Shown, detail);
    // The callback waits here under the advert's id, so a timer and a click reach the same one and
    // whichever comes first takes it.
    enders_.push_back({a.id, std::move(ended)});
    // A phone suspends the game behind a full-screen advert.
    engine_->setSuspended(true);
}

void AdNetworks::endFullscreen(int id, AdState how)
{
    Advert* a = find(id);
    // A click may end the advert before its timer, or be reported twice before delivery. The flag
    // lets the first end through and drops the rest. An advert retired while on screen still ends
    // here, since gone isn't tested.
    if (!a || !a->onScreen) return; // already ended
    // Cleared before the count below, which would otherwise include this advert and leave the
    // engine suspended.
    a->onScreen = false;
    a->endsAt = -1.0;
    // The game goes on when the last full-screen advert is gone.
    if (fullscreenCount() == 0) engine_->setSuspended(false);
    setState(*a, how);
    auto it = std::find_if(enders_.begin(), enders_.end(), [id](const Ender& e) { return e.id == id; });
    if (it == enders_.end()) return;
    // Moved out and erased before the call, because the callback can run game code that shows
    // another advert and adds to enders_, which would invalidate the iterator.
    auto ended = std::move(it->ended);
    enders_.erase(it);
    if (ended) ended(how);
}

std::vector<AdNetworks::VisibleBanner> AdNetworks::visibleBanners() const
{
    std::vector<VisibleBanner> out;
    for (auto& a : adverts_)
        if (a.kind == AdKind::Banner && a.visible && !a.gone) out.push_back({a.id, a.position, a.size, a.unit});
    return out;
}

std::optional<AdNetworks::VisibleFullscreen> AdNetworks::fullscreen() const
{
    const Advert* top = nullptr; // the newest shown
    // Adverts can overlap, and the highest shownOrder is the one to draw. If it ends first, the
    // one beneath becomes the top again.
    for (auto& a : adverts_)
        if (a.onScreen && (!top || a.shownOrder > top->shownOrder)) top = &a;
    if (!top) return std::nullopt;
    std::optional<float> left;
    // The end is delivered only after a late update, so the time may already be past endsAt; the
    // clamp keeps the countdown from going negative. An end at 15.0 seen at 12.5 leaves 2.5.
    if (top->endsAt >= 0) left = static_cast<float>(std::max(0.0, top->endsAt - engine_->time().unscaledTime));
    return VisibleFullscreen{top->id, top->kind, top->unit, left};
}

int AdNetworks::fullscreenCount() const
{
    int n = 0;
    for (auto& a : adverts_) n += a.onScreen;
    return n;
}

bool AdNetworks::report(int advertId, Click click)
{
    const Advert* a = advert(advertId);
    if (!a || !a->onScreen) return false;
    AdState how = AdState::Closed;
    // Closing a video counts as skipping it, so only Click::Finish gives a Finished result.
    if (a->kind == AdKind::Video) how = click == Click::Finish ? AdState::Finished : AdState::Skipped;
    post(0.0f, [this, advertId, how] { endFullscreen(advertId, how); });
    return true;
}

void AdNetworks::afterLateUpdate()
{
    if (pending_.empty()) return;
    const Time& t = engine_->time();
    // Due events are taken out of the queue before any runs, since a handler that posts would grow
    // the vector being walked.
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& p : pending_) {
        // The slack lets an event due at 12.0 run at 11.9999995 instead of one frame late.
        if (p.frame <= t.frameCount && p.at <= t.unscaledTime + kDueSlack)
            due.push_back(std::move(p));
        else
            later.push_back(std::move(p));
    }
    pending_ = std::move(later);
    // Earlier due times run first, and events due at the same time keep the order they were posted
    // in. Showing relies on this: with an ending of 0 seconds, opened must still come before
    // closed.
    std::sort(due.begin(), due.end(),
        [](const Pending& a, const Pending& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    // Handlers may post more: those land in pending_ for a later frame.
    for (auto& p : due) engine_->guard(nullptr, "ad event", p.run);
}

// ---------------------------------------------------------------- banner-and-interstitial network

void BannerNetwork::initialize(const std::string& appId)
{
    // The first app id stays; a later call only leaves a trace line.
    if (initialized_) {
        net_->traceLine("banner-network already-initialised");
        return;
    }
    initialized_ = true;
    appId_ = appId;
    net_->traceLine("banner-network initialised " + (appId.empty() ? std::string("-") : appId));
}

std::shared_ptr<BannerView> BannerNetwork::createBanner(const std::string& unitId, AdSize size, AdPosition position)
{
    // The constructor is private to this network, which rules out make_shared. The object must be
    // owned by a shared_ptr, because request() and showFullscreen() take weak pointers to it.
    return std::shared_ptr<BannerView>(new BannerView(*net_, unitId, size, position));
}

std::shared_ptr<InterstitialAd> BannerNetwork::createInterstitial(const std::string& unitId)
{
    return std::shared_ptr<InterstitialAd>(new InterstitialAd(*net_, unitId));
}

// ---------------------------------------------------------------- what the adverts share

AdObject::AdObject(AdKind kind, Ref<AdNetworks> network, std::string unit)
    : kind_(kind)
    , network_(std::move(network))
    , unit_(std::move(unit))
{
}

// Dropping the last reference retires the advert just as destroy() does. A full-screen advert
// still plays to its end, but the object's closed() is no longer called.
AdObject::~AdObject() { AdObject::destroy(); }

bool AdObject::isLoaded() const
{
    AdNetworks* net = network();
    const Advert* a = net ? net->advert(advert_) : nullptr;
    return !destroyed_ && a && a->loaded && !a->gone;
}

void AdObject::destroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    if (AdNetworks* net = network(); net && advert_) net->retire(advert_);
}

// The member pointer picks which network's fill setting applies, and it is read now, not when the
// result arrives. The earlier advert is retired first, so a banner already showing leaves the
// screen while its replacement loads.
Advert* AdObject::request(AdFill AdSettings::*fill, const std::string& detail)
{
    AdNetworks* net = network();
    if (!net || destroyed_) return nullptr;
    if (advert_) net->retire(advert_);
    Advert& a = net->newAdvert(kind_, unit_, detail);
    advert_ = a.id;
    std::weak_ptr<AdObject> weak = weak_from_this();
    const int id = a.id;
    net->fill(a, net->settings().*fill, [weak, id](bool ok, const std::string& reason) {
        auto self = weak.lock();
        // The weak pointer keeps a waiting result from prolonging the object's life. The id check
        // drops an answer that belongs to an earlier load.
        if (!self || self->destroyed_ || self->advert_ != id) return;
        self->filled(ok, reason);
    });
    return &a;
}

bool AdObject::showFullscreen(const char* networkName)
{
    AdNetworks* net = network();
    if (!net || destroyed_) return false;
    if (!isLoaded()) {
        std::string who = adKindName(kind_);
        if (advert_) who += "#" + std::to_string(advert_);
        net->traceLine(std::string(networkName) + " refused show " + who + ": not loaded");
        return false;
    }
    std::weak_ptr<AdObject> weak = weak_from_this();
    // Posted before putOnScreen queues the end, so that opened() comes first even when both fall
    // due together.
    net->post(0.0f, [weak] {
        if (auto self = weak.lock(); self && !self->destroyed_) self->opened();
    });
    // The id isn't compared here, unlike in request(): loading the next advert while this one
    // plays must not lose its closed() event.
    net->putOnScreen(*net->find(advert_), [weak](AdState) {
        if (auto self = weak.lock(); self && !self->destroyed_) self->closed();
    });
    return true;
}

// ---------------------------------------------------------------- banner view

BannerView::BannerView(Ref<AdNetworks> network, std::string unit, AdSize size, AdPosition position)
    : AdObject(AdKind::Banner, std::move(network), std::move(unit))
    , size_(size)
    , position_(position)
{
}

void BannerView::loadAd(const AdRequest&)
{
    // Size and position are filled in after the request returns, which is in time because the fill
    // can't arrive before the next frame.
    if (Advert* a = request(&AdSettings::banner, positionName(position_))) {
        a->size = size_;
        a->position = position_;
    }
}

void BannerView::filled(bool ok, const std::string& reason)
{
    if (!ok) {
        onFailedToLoad.raise(reason);
        return;
    }
    AdNetworks* net = network();
    // A view hidden before its advert arrived loads without showing; a later show() puts it up.
    // The strip is marked visible before onLoaded is raised, so a handler that calls hide() takes
    // it down properly.
    if (Advert* ad = net ? net->find(advertId()) : nullptr; ad && visible_ && !ad->visible) {
        ad->visible = true;
        net->setState(*ad, AdState::Shown);
    }
    onLoaded.raise();
}

void BannerView::show()
{
    if (destroyed()) return;
    visible_ = true;
    AdNetworks* net = network();
    if (!net) return;
    // Before the fill arrives this only sets the view's flag, and filled() does the rest. A banner
    // stays loaded while it shows, so it can be hidden and shown again without a new request.
    if (Advert* a = net->find(advertId()); a && a->loaded && !a->gone && !a->visible) {
        a->visible = true;
        net->setState(*a, AdState::Shown);
    }
}

void BannerView::hide()
{
    if (destroyed()) return;
    visible_ = false;
    AdNetworks* net = network();
    if (!net) return;
    if (Advert* a = net->find(advertId()); a && a->visible) {
        a->visible = false;
        net->setState(*a, AdState::Hidden);
    }
}

// Hides the base class's destroy() but isn't virtual, so a call through an AdObject leaves the
// view's own flag set. The strip disappears either way, because retire() clears the advert's
// visible flag.
void BannerView::destroy()
{
    if (destroyed()) return;
    visible_ = false;
    AdObject::destroy();
}

// ---------------------------------------------------------------- interstitials

InterstitialAd::InterstitialAd(Ref<AdNetworks> network, std::string unit)
    : AdObject(AdKind::Interstitial, std::move(network), std::move(unit))
{
}

void InterstitialAd::loadAd(const AdRequest&) { request(&AdSettings::interstitial, {}); }

void InterstitialAd::filled(bool ok, const std::string& reason)
{
    if (ok)
        onLoaded.raise();
    else
        onFailedToLoad.raise(reason);
}

void InterstitialAd::show() { showFullscreen("banner-network"); }

std::shared_ptr<SecondInterstitialAd> SecondNetwork::createInterstitial(const std::string& placementId)
{
    return std::shared_ptr<SecondInterstitialAd>(new SecondInterstitialAd(*net_, placementId));
}

SecondInterstitialAd::SecondInterstitialAd(Ref<AdNetworks> network, std::string placement)
    : AdObject(AdKind::SecondInterstitial, std::move(network), std::move(placement))
{
}

void SecondInterstitialAd::load() { request(&AdSettings::second, {}); }

void SecondInterstitialAd::filled(bool ok, const std::string& reason)
{
    if (ok)
        onLoaded.raise();
    else
        onError.raise(reason);
}

bool SecondInterstitialAd::show() { return showFullscreen("second-network"); }

// ---------------------------------------------------------------- video network

bool VideoNetwork::isSupported() const { return net_->settings().videoPlatformSupported; }

void VideoNetwork::initialize(const std::string& gameId, bool testMode)
{
    if (initialized_) {
        net_->traceLine("video-network already-initialised");
        return;
    }
    // A refusal leaves the network uninitialised, so a later call with a game id on a supported
    // platform can still succeed.
    if (!isSupported()) {
        net_->traceLine("video-network refused initialise: platform not supported");
        return;
    }
    if (gameId.empty()) {
        net_->traceLine("video-network refused initialise: no game id");
        return;
    }
    initialized_ = true;
    gameId_ = gameId;
    testMode_ = testMode;
    net_->traceLine("video-network initialised " + gameId + " test-mode " + (testMode ? "on" : "off"));
    requestPlacement(kDefaultPlacement);
    requestPlacement(kRewardedPlacement);
}

void VideoNetwork::requestPlacement(const std::string& placement)
{
    Advert& a = net_->newAdvert(AdKind::Video, placement, {});
    auto it = std::find_if(placements_.begin(), placements_.end(), [&](const auto& p) { return p.first == placement; });
    if (it == placements_.end())
        placements_.emplace_back(placement, a.id);
    else {
        // The new advert already exists at this point, and retiring the old one leaves the
        // reference to it valid. After a finished or skipped video this adds no trace line.
        net_->retire(it->second);
        it->second = a.id;
    }
    // No callback is passed: callers find out about a filled placement by asking isReady().
    net_->fill(a, net_->settings().video, {});
}

bool VideoNetwork::isReady(const std::string& placement) const
{
    if (!initialized_) return false;
    for (auto& [name, id] : placements_)
        if (name == placement) {
            const Advert* a = net_->advert(id);
            // An unfilled, used or replaced advert isn't ready, and neither is a placement name
            // that was never requested.
            return a && a->loaded && !a->gone && !a->onScreen;
        }
    return false;
}

void VideoNetwork::show(const std::string& placement, std::function<void(ShowResult)> onResult)
{
    auto refuse = [&](const std::string& why) {
        net_->traceLine("video-network refused show " + placement + ": " + why);
        // Even a refusal answers through the queue, so the caller never gets a result inside its
        // own call to show().
        net_->post(0.0f, [onResult] {
            if (onResult) onResult(ShowResult::Failed);
        });
    };
    if (!initialized_) return refuse("not initialised");
    if (!isReady(placement)) return refuse("not ready");
    int id = 0;
    for (auto& [name, advert] : placements_)
        if (name == placement) id = advert;
    // The lookup can't fail here, since isReady() has just found this placement and its advert.
    Advert& a = *net_->find(id);
    // The advert isn't used up by this failure: it stays loaded, so the placement remains ready
    // and no new request is made.
    if (net_->settings().ending.mode == AdEnding::Mode::Fail) {
        net_->setState(a, AdState::ShowFailed);
        net_->post(0.0f, [onResult] {
            if (onResult) onResult(ShowResult::Failed);
        });
        return;
    }
    // Capturing this is sound because the callback is stored in the AdNetworks object that also
    // contains this network, so both go together.
    net_->putOnScreen(a, [this, placement, onResult](AdState how) {
        if (onResult) onResult(how == AdState::Finished ? ShowResult::Finished : ShowResult::Skipped);
        // The next video is requested only after the result handler returns, so a handler that
        // shows the same placement again is refused as not ready.
        requestPlacement(placement);
    });
}

// ---------------------------------------------------------------- holders

void BannerHolder::requestBanner()
{
    // Destroyed explicitly, because other code may still hold the view through bannerView() and
    // dropping this reference alone would leave the strip on screen.
    if (view_) view_->destroy();
    view_ = AdNetworks::of(engine()).banners().createBanner(bannerUnitId, size, position);
    view_->loadAd(AdRequest{});
}

void BannerHolder::hideBanner()
{
    if (view_) view_->hide();
}

void BannerHolder::onDestroy()
{
    if (view_) view_->destroy();
    view_.reset();
}

void SecondInterstitialHolder::load()
{
    // The previous interstitial is only let go. If nobody else holds it, its destructor retires
    // its advert; one still on screen plays on, but its onDismissed isn't raised.
    ad_ = AdNetworks::of(engine()).second().createInterstitial(placementId);
    ad_->load();
}

void SecondInterstitialHolder::show()
{
    // Covers only a holder that never loaded; an interstitial that is still loading, failed or
    // already used is refused and traced by showFullscreen().
    if (!ad_) {
        engine().trace("ad", "second-network refused show second-interstitial: nothing requested");
        return;
    }
    ad_->show();
}

void SecondInterstitialHolder::onDestroy() { ad_.reset(); }

} // namespace kb
