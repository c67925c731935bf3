/*
 * Maps each game key to one keyboard code and one pad code, and answers the reverse question by
 * scanning the keys, so one code can yield several. Capturing is a small state: beginCapture
 * remembers the target, and captured routes the next code into setKey or setPad. Both raise
 * revision_, as do new defaults and a reset.
 */
#include "platform/core/KeyBindings.hpp"

namespace kb {

KeyBindings& KeyBindings::of(Engine& engine) { return engine.systemOrAdd<KeyBindings>(); }

void KeyBindings::setKey(Key k, int code)
{
    // With the limit at 512, code 512 or -5 is stored as kNone, which unbinds the key.
    keys_[idx(k)] = code >= 0 && code < keyCodeLimit ? code : kNone;
    ++revision_;
}

void KeyBindings::setPad(Key k, int code)
{
    pads_[idx(k)] = code >= 0 && code < padCodeLimit ? code : kNone;
    ++revision_;
}

void KeyBindings::setDefaults(Key k, int keyCode, int padCode)
{
    // Current bindings are overwritten too, so stored ones must be applied after this; codes are
    // not range-checked here.
    defaultKeys_[idx(k)] = keyCode;
    defaultPads_[idx(k)] = padCode;
    keys_[idx(k)] = keyCode;
    pads_[idx(k)] = padCode;
    ++revision_;
}

void KeyBindings::resetToDefaults()
{
    keys_ = defaultKeys_;
    pads_ = defaultPads_;
    capturing_ = false;
    ++revision_;
}

std::vector<Key> KeyBindings::keysOf(int keyCode) const
{
    std::vector<Key> out;
    if (keyCode == kNone) return out;
    for (std::size_t i = 0; i < N; ++i)
        if (keys_[i] == keyCode) out.push_back(static_cast<Key>(i));
    return out;
}

std::vector<Key> KeyBindings::keysOfPad(int padCode) const
{
    std::vector<Key> out;
    if (padCode == kNone) return out;
    for (std::size_t i = 0; i < N; ++i)
        if (pads_[i] == padCode) out.push_back(static_cast<Key>(i));
    return out;
}

std::string KeyBindings::keyName(int code) const
{
    if (code == kNone) return "-";
    std::string name = keyCodeName ? keyCodeName(code) : std::string();
    return name.empty() ? "key " + std::to_string(code) : name;
}

std::string KeyBindings::padName(int code) const
{
    if (code == kNone) return "-";
    std::string name = padCodeName ? padCodeName(code) : std::string();
    return name.empty() ? "button " + std::to_string(code) : name;
}

void KeyBindings::beginCapture(Key k, bool padButton)
{
    capturing_ = true;
    captureKey_ = k;
    capturePad_ = padButton;
    ++revision_;
}

void KeyBindings::captured(int code)
{
    if (!capturing_) return;
    // One capture takes one code: later ones are ignored until beginCapture runs again.
    capturing_ = false;
    if (capturePad_)
        setPad(captureKey_, code);
    else
        setKey(captureKey_, code);
}

} // namespace kb
