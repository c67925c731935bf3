/*
 * Builds an Android send intent through the activity bridge, fills in plain-text type, subject and
 * body, and starts it from the engine's current activity.
 */
#include "promotion/sharetext.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/ActivityBridge.hpp"

void sharetext::shareText()
{
    auto& bridge = kb::ActivityBridge::of(engine());
    const std::string intentClass = "android.content.Intent";
    auto intent = bridge.create(intentClass);
    bridge.call(intent, "setAction", {bridge.getStatic(intentClass, "ACTION_SEND")});
    bridge.call(intent, "setType", {std::string("text/plain")});
    bridge.call(intent, "putExtra", {bridge.getStatic(intentClass, "EXTRA_SUBJECT"), subject});
    bridge.call(intent, "putExtra", {bridge.getStatic(intentClass, "EXTRA_TEXT"), body});
    auto activity = bridge.getStatic(kb::ActivityBridge::kEngineClass, "currentActivity");
    // The static comes back as a variant, so the intent is started only when it holds a bridge
    // object.
    if (auto* a = std::get_if<std::shared_ptr<kb::BridgeObject>>(&activity)) bridge.call(*a, "startActivity", {intent});
}
