#pragma once
// The app's fixed identifiers: its store identifier, its full name and the
// store search for the maker's other games, with the store addresses built
// from them.

#include <string>

class Constids {
public:
    static inline const std::string PACKAGE_NAME = "com.vantrello.kelbrook";
    static inline const std::string GAME_FULLNAME = "Kelbrook";
    static inline const std::string MORE_APPS_URL = "market://search?q=pub: Vantrello";

    // The store app's page of a game, and the same page on the store's web site.
    static constexpr const char* kStoreDetails = "market://details?id=";
    static constexpr const char* kStoreDetailsWeb = "https://play.google.com/store/apps/details?id=";

    // This game's store page ("market://details?id=com.vantrello.kelbrook").
    static std::string storePage() { return kStoreDetails + PACKAGE_NAME; }
    // This game's store page on the web.
    static std::string storeWebPage() { return kStoreDetailsWeb + PACKAGE_NAME; }
};
