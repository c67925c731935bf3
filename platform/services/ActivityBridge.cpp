/*
 * Stands in for the Android calls a script makes to share text: get the current activity, create
 * an intent, fill it, start it. Classes, methods and fields are named by strings; call() checks
 * them and passes a fitting intent to startActivity(), which copies the text to the clipboard when
 * there is one, shows a notice of the outcome and records the share. Misuse is logged and gives an
 * empty value, not an exception. afterLateUpdate() hides the notice once its time is up.
 */
#include "platform/services/ActivityBridge.hpp"

#include "platform/core/Scene.hpp"
#include "platform/ui/Ui.hpp"

namespace kb {

namespace {

const std::string* asString(const BridgeValue& v) { return std::get_if<std::string>(&v); }
// A stored null pointer counts as no object, so a non-null result can be dereferenced twice.
const std::shared_ptr<BridgeObject>* asObject(const BridgeValue& v)
{
    auto* o = std::get_if<std::shared_ptr<BridgeObject>>(&v);
    return o && *o ? o : nullptr;
}

} // namespace

ActivityBridge& ActivityBridge::of(Engine& engine) { return engine.systemOrAdd<ActivityBridge>(); }

// One activity object is made here and handed out on every request; call() knows it by identity,
// not by class name.
ActivityBridge::ActivityBridge(Engine& engine)
    : engine_(&engine)
    , activity_(std::make_shared<BridgeObject>("android.app.Activity"))
{
}

std::shared_ptr<BridgeObject> ActivityBridge::create(const std::string& className)
{
    if (className == kIntentClass) return std::make_shared<BridgeObject>(className);
    engine_->log().error("Activity bridge: there is no class '" + className + "' to create");
    return nullptr;
}

BridgeValue ActivityBridge::getStatic(const std::string& className, const std::string& field)
{
    if (className == kIntentClass) {
        if (field == "ACTION_SEND") return std::string(kActionSend);
        if (field == "EXTRA_SUBJECT") return std::string(kExtraSubject);
        if (field == "EXTRA_TEXT") return std::string(kExtraText);
    } else if (className == kEngineClass) {
        if (field == "currentActivity") return activity_;
    } else {
        engine_->log().error("Activity bridge: there is no class '" + className + "'");
        return {};
    }
    engine_->log().error("Activity bridge: class '" + className + "' has no static field '" + field + "'");
    return {};
}

std::shared_ptr<BridgeObject> ActivityBridge::currentActivity()
{
    auto v = getStatic(kEngineClass, "currentActivity");
    auto* o = asObject(v);
    return o ? *o : nullptr;
}

BridgeValue ActivityBridge::call(
    const std::shared_ptr<BridgeObject>& object, const std::string& method, const std::vector<BridgeValue>& args)
{
    if (!object) {
        engine_->log().error("Activity bridge: '" + method + "' called on no object");
        return {};
    }
    auto misfit = [&](const char* wanted) {
        engine_->log().error("Activity bridge: " + object->className() + "." + method + " takes " + wanted);
        return BridgeValue{};
    };
    const std::string& cls = object->className();
    if (cls == kIntentClass) {
        if (method == "setAction" || method == "setType") {
            if (args.size() != 1 || !asString(args[0])) return misfit("one string");
            // Both setters share this line: setType with text/plain stores it under "type", where
            // startActivity() looks for it. Giving back the same object lets calls be chained.
            object->fields[method == "setAction" ? "action" : "type"] = *asString(args[0]);
            return object;
        }
        if (method == "putExtra") {
            if (args.size() != 2 || !asString(args[0]) || !asString(args[1])) return misfit("a name and a string");
            object->extras[*asString(args[0])] = *asString(args[1]);
            return object;
        }
    } else if (object == activity_) {
        if (method == "startActivity") {
            if (args.size() != 1 || !asObject(args[0]) || (*asObject(args[0]))->className() != kIntentClass)
                return misfit("an intent");
            return startActivity(**asObject(args[0]));
        }
    }
    engine_->log().error("Activity bridge: class '" + cls + "' has no method '" + method + "'");
    return {};
}

BridgeValue ActivityBridge::startActivity(const BridgeObject& intent)
{
    // A missing key reads as an empty string, so an intent never given a type fails the test below
    // and is logged as unhandled.
    auto field = [&](const std::map<std::string, std::string>& m, const char* key) {
        auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    };
    const std::string action = field(intent.fields, "action"), type = field(intent.fields, "type");
    if (action != kActionSend || type != "text/plain") {
        engine_->log().warning(
            "Activity bridge: nothing here handles the intent '" + action + "' of type '" + type + "'");
        return {};
    }
    Share share{field(intent.extras, kExtraSubject), field(intent.extras, kExtraText)};
    engine_->trace("share", share.subject + " | " + share.text);
    if (clipboard_) {
        // Subject Score and text 42 copy as two lines, Score then 42; with no subject, just 42.
        const std::string text = share.subject.empty() ? share.text : share.subject + "\n" + share.text;
        share.copied = clipboard_(text);
        if (share.copied) {
            engine_->log().info("Shared to the clipboard: " + share.subject);
            showNotice("Copied to the clipboard: paste it anywhere to share");
        } else {
            engine_->log().warning("Couldn't copy the share to the clipboard");
            showNotice("Couldn't copy to the clipboard");
        }
    } else {
        engine_->log().info("Share (no clipboard without a window): " + share.subject + " | " + share.text);
    }
    // Recorded whether or not the copy worked. The move comes last because the log lines above
    // still read the share.
    shares_.push_back(std::move(share));
    return {};
}

void ActivityBridge::showNotice(const std::string& text)
{
    // Unscaled time, so the notice also runs out while the game's time is stopped. A second notice
    // replaces the text and starts the time afresh.
    noticeUntil_ = engine_->time().unscaledTime + kNoticeSeconds;
    // The objects are built once, at the first notice that finds an active scene; without one
    // nothing shows, and the next call tries again.
    if (!notice_) {
        Scene* scene = engine_->activeScene();
        if (!scene) return;
        auto& root = scene->create("ShareNotice");
        root.addComponent<Canvas>().sortingOrder = 500;
        auto& box = scene->create("ShareNoticeBox", &root);
        auto& rt = box.addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = {0.5f, 1.0f};
        rt.setSizeDelta({760.0f, 64.0f});
        rt.setAnchoredPosition({0.0f, -130.0f}); // below a top advert strip, above the dialogs
        auto& back = box.addComponent<Image>();
        back.color = {0.05f, 0.05f, 0.08f, 0.85f};
        // Neither the box nor the text takes pointer hits, so the controls under the notice stay
        // usable.
        back.raycastTarget = false;
        auto& label = scene->create("ShareNoticeText", &box);
        label.addComponent<RectTransform>().stretch();
        auto& t = label.addComponent<Text>();
        t.fontSize = 24;
        t.alignment = TextAnchor::MiddleCenter;
        t.raycastTarget = false;
        // The pointers kept below are used after the scene the notice was made in is gone, so its
        // objects must survive a scene load.
        engine_->dontDestroyOnLoad(root);
        notice_ = &root;
        noticeText_ = &t;
    }
    noticeText_->text = text;
    notice_->setActive(true);
}

std::string ActivityBridge::noticeShown() const
{
    if (!notice_ || !notice_->activeSelf() || !noticeText_) return {};
    return noticeText_->text;
}

void ActivityBridge::afterLateUpdate()
{
    // Hidden, not destroyed, so showNotice() can use the same objects again.
    if (notice_ && notice_->activeSelf() && engine_->time().unscaledTime >= noticeUntil_) notice_->setActive(false);
}

} // namespace kb
