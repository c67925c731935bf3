/*
 * Converts a Game to and from a JSON object. JsonHelper::FromJson reaches from_json through get
 * and turns what it throws into a reason, so one bad item rejects the whole list.
 */
#include "promotion/Game.hpp"

namespace {

void member(const nlohmann::json& j, const char* name, std::string& into)
{
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_string())
        throw nlohmann::json::type_error::create(
            302, std::string("member \"") + name + "\" is " + it->type_name() + ", not a string", &j);
    into = it->get<std::string>();
}

} // namespace

void from_json(const nlohmann::json& j, Game& g)
{
    // Must come first: find on a number or string gives end(), so such an item would pass as a
    // Game with empty fields.
    if (!j.is_object())
        throw nlohmann::json::type_error::create(
            302, std::string("an item is ") + j.type_name() + ", not an object", &j);
    member(j, "GameId", g.GameId);
    member(j, "GameLink", g.GameLink);
    member(j, "Interstitial", g.Interstitial);
    member(j, "Banner", g.Banner);
    member(j, "Native", g.Native);
}

void to_json(nlohmann::json& j, const Game& g)
{
    j = nlohmann::json{{"GameId", g.GameId}, {"GameLink", g.GameLink}, {"Interstitial", g.Interstitial},
        {"Banner", g.Banner}, {"Native", g.Native}};
}
