/*
 * Checks the sprite names of images against the picture folders. A scene load or a new install
 * only sets pending_; the next afterLateUpdate clears it and walks the objects of every scene,
 * with seen_ holding the names already looked up.
 */
#include "platform/ui/SpriteFolders.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/Ui.hpp"

#include <filesystem>

namespace kb {

SpriteFolders::SpriteFolders(Engine& engine, std::vector<std::string> folders)
    : engine_(&engine)
    , folders_(std::move(folders))
{
}

SpriteFolders& SpriteFolders::install(Engine& engine, std::vector<std::string> folders)
{
    if (auto* s = engine.system<SpriteFolders>()) {
        s->folders_ = std::move(folders);
        // Names checked against the old folders have to be looked up again in the new ones.
        s->seen_.clear();
        s->pending_ = true;
        return *s;
    }
    return engine.systemOrAdd<SpriteFolders>(std::move(folders));
}

bool SpriteFolders::has(const std::string& name) const
{
    // With an error code, a folder that can't be read counts as having no picture instead of
    // throwing.
    std::error_code ec;
    for (const auto& f : folders_)
        if (std::filesystem::is_regular_file(std::filesystem::path(f) / (name + ".png"), ec)) return true;
    return false;
}

void SpriteFolders::afterLateUpdate()
{
    if (!pending_) return;
    pending_ = false;
    for (const auto& scene : engine_->scenes())
        for (const auto& object : scene->objects())
            for (const auto& c : object->components()) {
                const auto* image = dynamic_cast<const Image*>(c.get());
                // A name shared by ten images is looked up once and warned of at most once, later
                // scene loads included.
                if (!image || image->sprite.empty() || !seen_.insert(image->sprite).second) continue;
                if (has(image->sprite)) continue;
                std::string where;
                for (const auto& f : folders_) where += (where.empty() ? "" : ", ") + f;
                engine_->log().warning("missing sprite '" + image->sprite + "' (no picture in " +
                    (where.empty() ? std::string("no folder") : where) + "); drawn as a plain rectangle");
            }
}

} // namespace kb
