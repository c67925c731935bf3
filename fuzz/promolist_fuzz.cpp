// The cross-promotion list reader: any bytes are either a list (every item a
// record of strings) that writes back to the same list, or a refusal with a
// reason; never a crash, a hang or an escaping exception.

#include "promotion/Game.hpp"
#include "promotion/JsonHelper.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Game> games;
    std::string why;
    if (!JsonHelper::FromJson(text, games, why)) {
        if (!games.empty() || why.empty()) std::abort();
        return 0;
    }
    std::vector<Game> again;
    if (!JsonHelper::FromJson(JsonHelper::ToJson(games), again, why) || again != games) std::abort();
    return 0;
}
