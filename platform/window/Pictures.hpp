#pragma once
// Pictures for the 2D layer: sprites by name from the game's art folders,
// and the raw images' textures (files, or downloaded bytes), decoded by
// PictureDecoder (libpng, libjpeg-turbo) and uploaded once.

#include "platform/window/Gl.hpp"
#include "platform/window/PictureDecoder.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kb {
struct Texture;
class Log;
} // namespace kb

namespace kb::window {

struct Picture {
    GLuint texture = 0;
    int width = 0, height = 0;
};

class Pictures {
public:
    // Sprites are looked up as <folder>/<name>.png in each folder in turn.
    Pictures(std::vector<std::string> spriteFolders, Log* log);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // The sprite's picture; nullptr for "" and for a sprite without a file
    // (drawn as a plain rectangle then; the first miss of a name is logged).
    const Picture* sprite(const std::string& name);
    // The texture's picture, uploaded on first use and kept with the
    // texture; nullptr when it can't be decoded (one warning with the
    // reason; the picture is then drawn plain).
    const Picture* texture(const Texture& t);
    // The GL context is going: forget every upload.
    void contextLost();

private:
    std::vector<std::string> folders_;
    Log* log_;
    std::unordered_map<std::string, std::unique_ptr<Picture>> sprites_; // null entries: misses
    std::shared_ptr<GlLife> life_ = std::make_shared<GlLife>();
};

} // namespace kb::window
