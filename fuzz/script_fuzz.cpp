// The timed input script reader: any bytes either make a script whose
// steps are finite, in order on one clock and of bounded names, or a short
// printable error naming the line.

#include "platform/core/ScriptInput.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the runner's frame rate.
    static const double rates[] = {1.0, 30.0, 60.0, 1000.0};
    const double fps = rates[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        auto script = kb::ScriptInput::fromText(text, "fuzz", fps);
        double last = 0;
        for (const auto& st : script.steps()) {
            if (!std::isfinite(st.at) || st.at < 0) std::abort();
            const double seconds = st.byFrame ? st.at / fps : st.at;
            if (seconds < last - 1e-6) std::abort();
            last = std::max(last, seconds);
            if (st.name.size() > 128 || !std::isfinite(st.axis.x) || !std::isfinite(st.axis.y)) std::abort();
        }
    } catch (const kb::ScriptError& e) {
        const std::string message = e.what();
        if (message.size() > 200) std::abort();
        for (char c : message)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) std::abort();
    }
    return 0;
}
