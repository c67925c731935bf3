#pragma once
// The activity bridge: the game reaches the phone's share mechanism the way
// a phone game does, by class name: create an object of a class, read a
// class's static fields, call methods on objects, and take the engine's
// current activity. The classes the game uses are provided here for the
// desktop:
//
//   "android.content.Intent"   statics ACTION_SEND, EXTRA_SUBJECT, EXTRA_TEXT;
//                              setAction, setType, putExtra (each returns the intent)
//   kEngineClass               static "currentActivity", the running activity
//   the activity               startActivity(intent)
//
// Starting a "text/plain" send intent shares its subject and text: on the
// desktop they go to the clipboard (through the hook the window installs) and
// a short notice shows on screen; without a window the share is only on the
// trace ("share <subject> | <text>"). An unknown class, field or method, or
// arguments of the wrong kind, is one log line and an empty result, never a
// crash.

#include "platform/core/Engine.hpp"
#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kb {

class BridgeObject;
// What passes through the bridge: nothing, a string or an object.
using BridgeValue = std::variant<std::monostate, std::string, std::shared_ptr<BridgeObject>>;

class BridgeObject {
public:
    explicit BridgeObject(std::string className)
        : className_(std::move(className))
    {
    }
    const std::string& className() const { return className_; }
    // What the object holds: an intent's action and type, its extras.
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> extras;

private:
    std::string className_;
};

class ActivityBridge : public System {
public:
    static constexpr const char* kEngineClass = "kb.engine.GameActivity";
    static constexpr const char* kIntentClass = "android.content.Intent";
    static constexpr const char* kActionSend = "android.intent.action.SEND";
    static constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
    static constexpr const char* kExtraText = "android.intent.extra.TEXT";
    static constexpr float kNoticeSeconds = 3.0f; // unscaled

    // The engine's bridge, installed when there is none yet.
    static ActivityBridge& of(Engine& engine);
    explicit ActivityBridge(Engine& engine);

    // A new object of the class; nullptr (logged) for a class that can't be made.
    std::shared_ptr<BridgeObject> create(const std::string& className);
    // A static field of a class; empty (logged) when there is none.
    BridgeValue getStatic(const std::string& className, const std::string& field);
    // A method of an object; empty (logged) when there is none or the
    // arguments don't fit it.
    BridgeValue call(const std::shared_ptr<BridgeObject>& object, const std::string& method,
        const std::vector<BridgeValue>& args = {});
    // The engine's current activity (the static "currentActivity" of kEngineClass).
    std::shared_ptr<BridgeObject> currentActivity();

    // Copies text to the desktop's clipboard; true when it did. The window
    // installs it; without one there is no clipboard.
    using Clipboard = std::function<bool(const std::string& text)>;
    void setClipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }

    struct Share {
        std::string subject, text;
        bool copied = false; // went to the clipboard
    };
    // Every share of the run, oldest first.
    const std::vector<Share>& shares() const { return shares_; }
    // The notice on screen now ("" when none).
    std::string noticeShown() const;

    void afterLateUpdate() override;

private:
    BridgeValue startActivity(const BridgeObject& intent);
    void showNotice(const std::string& text);

    Engine* engine_;
    std::shared_ptr<BridgeObject> activity_;
    Clipboard clipboard_;
    std::vector<Share> shares_;
    Ref<GameObject> notice_;
    Ref<Text> noticeText_;
    double noticeUntil_ = 0.0;
};

} // namespace kb
