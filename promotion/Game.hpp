#pragma once
// One game of the cross-promotion list: where its store page is and the
// pictures its tiles show. Read from the list document's "Items" entries,
// whose members carry these names.

#include <nlohmann/json.hpp>

#include <string>

struct Game {
    std::string GameId;       // carried, not used
    std::string GameLink;     // the store page
    std::string Interstitial; // picture of an interstitial-type tile
    std::string Banner;       // picture of a banner-type tile
    std::string Native;       // picture of a native-type tile

    bool operator==(const Game&) const = default;
};

// A member that is there must be a string; a missing one reads as "".
// Anything else throws nlohmann::json::type_error naming the member.
void from_json(const nlohmann::json& j, Game& g);
void to_json(nlohmann::json& j, const Game& g);
