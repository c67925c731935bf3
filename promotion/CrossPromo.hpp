#pragma once
// CrossPromo: the list of the maker's other games, fetched once per run from
// `url` and kept for the whole run (the first one keeps its object across
// scene loads; a copy that a later scene brings destroys itself).
//
// At every scene load, with the internet reachable and the list still empty,
// it fetches the list document; a failed fetch, or a document that is not a
// list, leaves the list empty and the next scene load tries again. The
// promotion tiles take a random other game with LoadGame.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "promotion/Game.hpp"
#include "promotion/SingleInstance.hpp"

#include <optional>
#include <random>
#include <string>
#include <vector>

class CrossPromo : public SingleInstance<CrossPromo> {
public:
    static inline kb::Ref<CrossPromo>& ins = Instance; // the single live instance

    std::string url;               // the list document; set in the scene
    std::vector<Game> loadedGames; // empty until a list is read
    bool isloaded = false;         // a list has been read

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // A random game of the list that is not this app; none when the list
    // holds no other game.
    std::optional<Game> LoadGame();
    // Reads the list document into loadedGames; a document that is not a
    // list is logged and leaves the list empty.
    void ProcessJson(const std::string& text);

    // The random source of LoadGame (tests seed it).
    std::mt19937 random{std::random_device{}()};

private:
    void OnSceneLoaded();
    kb::Sequence GetData();
    int listener_ = 0;
    bool fetching_ = false;
    bool toldNoList_ = false;
};
