/*
 * Fetches the list of other games as scenes load and hands out random picks from it. Enabling
 * hooks a scene-load listener; a load that finds loadedGames empty starts GetData, which downloads
 * the document and passes its text to ProcessJson, and that fills loadedGames for LoadGame to draw
 * from.
 */
#include "promotion/CrossPromo.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/services/SceneLoads.hpp"
#include "platform/services/WebRequest.hpp"
#include "promotion/Constids.hpp"
#include "promotion/JsonHelper.hpp"

void CrossPromo::onEnable()
{
    // Zero in listener_ means not listening, so enabling twice attaches once. The callback holds a
    // Ref rather than a bare pointer and does nothing once the component is gone.
    if (!isInstance() || listener_) return;
    kb::Ref<CrossPromo> self(this);
    listener_ = kb::SceneLoads::of(engine()).listen([self](kb::Scene&) {
        if (auto* p = self.get()) p->engine().guard(p, "OnSceneLoaded", [p] { p->OnSceneLoaded(); });
    });
}

void CrossPromo::onDisable()
{
    if (!listener_) return;
    kb::SceneLoads::of(engine()).stopListening(listener_);
    listener_ = 0;
}

void CrossPromo::onDestroy() { onDisable(); }

void CrossPromo::OnSceneLoaded()
{
    if (!kb::Reachability::of(engine()).reachable()) {
        engine().log().info("No Internet Connection");
        return;
    }
    if (url.empty()) {
        if (!toldNoList_) engine().log().info("Cross promotion: no list address is set; there are no games to show");
        toldNoList_ = true;
        return;
    }
    // One fetch at a time: a load while the list is on its way waits for it.
    if (loadedGames.empty() && !fetching_) startSequence("GetData", GetData());
}

kb::Sequence CrossPromo::GetData()
{
    fetching_ = true;
    auto request = kb::WebRequest::get(engine(), url);
    co_await kb::waitFor(request->send());
    fetching_ = false;
    if (!request->failed() && !request->text().empty())
        ProcessJson(request->text());
    else
        engine().log().warning(": Error: " + (request->failed() ? request->error() : "the list document is empty"));
    request->dispose();
}

void CrossPromo::ProcessJson(const std::string& text)
{
    std::vector<Game> games;
    std::string why;
    if (!JsonHelper::FromJson(text, games, why)) {
        loadedGames.clear();
        engine().log().warning("Cross promotion: the list from " + url + " can't be read (" + why +
            "); it is fetched again at the next scene load");
        return;
    }
    // An empty "Items" array counts as a list: isloaded turns on, yet loadedGames stays empty, so
    // the next scene load fetches again.
    loadedGames = std::move(games);
    isloaded = true;
}

std::optional<Game> CrossPromo::LoadGame()
{
    // A random entry that is not this app's own page: as drawing again until
    // another game comes up, without looping for ever when there is none.
    const std::string own = Constids::storeWebPage();
    std::vector<const Game*> others;
    for (const auto& g : loadedGames)
        if (g.GameLink != own) others.push_back(&g);
    if (others.empty()) {
        engine().log().info("Cross promotion: the list has no other game to show");
        return std::nullopt;
    }
    // Both ends are included: three other games give an index from 0 to 2. With none, size() - 1
    // would wrap round to a huge value, hence the return above.
    std::uniform_int_distribution<std::size_t> pick(0, others.size() - 1);
    return *others[pick(random)];
}
