#pragma once
// Which physical key and which game-controller button press each of the
// game's keys (Input's Key): the window looks the physical ones up here, so
// a key rebound in the settings drives at once and the old one no longer
// does.
//
//   auto& b = KeyBindings::of(engine);
//   b.setKey(Key::W, code);          // the key with this window code now presses W
//   b.beginCapture(Key::W, false);   // the next key pressed in the window is W's
//
// Codes are the window's own (a keyboard scancode, a controller button),
// opaque here; -1 is "none". The window installs the defaults and the names
// shown for codes. A code may press several keys (a conflict, shown by the
// settings screen, never refused).

#include "platform/core/Engine.hpp"
#include "platform/core/Input.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kb {

class KeyBindings : public System {
public:
    static constexpr int kNone = -1;
    static KeyBindings& of(Engine& engine);

    int key(Key k) const { return keys_[idx(k)]; }
    int pad(Key k) const { return pads_[idx(k)]; }
    int defaultKey(Key k) const { return defaultKeys_[idx(k)]; }
    int defaultPad(Key k) const { return defaultPads_[idx(k)]; }
    // A code outside 0..limit-1 is "none".
    void setKey(Key k, int code);
    void setPad(Key k, int code);
    void setDefaults(Key k, int keyCode, int padCode);
    void resetToDefaults();

    // The game's keys a physical key or a button presses.
    std::vector<Key> keysOf(int keyCode) const;
    std::vector<Key> keysOfPad(int padCode) const;

    // How many codes there are (the window says), and their names.
    int keyCodeLimit = 512;
    int padCodeLimit = 32;
    std::function<std::string(int)> keyCodeName;
    std::function<std::string(int)> padCodeName;
    std::string keyName(int code) const;
    std::string padName(int code) const;

    // Waiting for the next key (or button) pressed in the window, which
    // becomes k's. Escape there cancels it. Headless nothing is captured.
    void beginCapture(Key k, bool padButton);
    void cancelCapture() { capturing_ = false; }
    bool capturing() const { return capturing_; }
    Key captureKey() const { return captureKey_; }
    bool capturePad() const { return capturePad_; }
    // The window: this code was pressed while capturing.
    void captured(int code);

    // Moves on with every change; who stores the bindings watches it.
    std::uint64_t revision() const { return revision_; }

private:
    static std::size_t idx(Key k) { return static_cast<std::size_t>(k); }
    static constexpr std::size_t N = static_cast<std::size_t>(Key::Count);
    std::array<int, N> keys_ = filled(), pads_ = filled(), defaultKeys_ = filled(), defaultPads_ = filled();
    static std::array<int, N> filled()
    {
        std::array<int, N> a;
        a.fill(kNone);
        return a;
    }
    bool capturing_ = false, capturePad_ = false;
    Key captureKey_ = Key::Escape;
    std::uint64_t revision_ = 1;
};

} // namespace kb
