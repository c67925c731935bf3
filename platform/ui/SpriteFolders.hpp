#pragma once
// Where the sprites' pictures are, and a look at every sprite an image
// names: one warning "missing sprite '<name>' ..." for a name that has no
// picture in any of the folders, with or without a window.
//
//   SpriteFolders::install(engine, {"<build>/assets/sprites", "assets/sprites"});
//
// The images are looked at once after each scene load, at the end of the
// first frame (their scripts have started and set their sprites by then).

#include "platform/core/Engine.hpp"

#include <set>
#include <string>
#include <vector>

namespace kb {

class SpriteFolders : public System {
public:
    SpriteFolders(Engine& engine, std::vector<std::string> folders);
    static SpriteFolders& install(Engine& engine, std::vector<std::string> folders);

    const std::vector<std::string>& folders() const { return folders_; }
    // <folder>/<name>.png exists in one of the folders.
    bool has(const std::string& name) const;

    void sceneLoaded(Scene&) override { pending_ = true; }
    void afterLateUpdate() override;

private:
    Engine* engine_;
    std::vector<std::string> folders_;
    std::set<std::string> seen_;
    bool pending_ = true;
};

} // namespace kb
