#include "platform/window/Pictures.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/Batch2d.hpp"

#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kb::window {

namespace {

// What a Texture keeps of its upload: deleted with the texture while the
// context lives.
struct Upload {
    Picture picture;
    std::weak_ptr<GlLife> life;
    bool failed = false;
    ~Upload()
    {
        auto l = life.lock();
        if (l && l->alive && picture.texture) glDeleteTextures(1, &picture.texture);
    }
};

bool readFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

bool plainName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name.front() == '/') return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

} // namespace

bool decodePicture(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h)
{
    // A picture file of more than 64 MB is not one the game shows.
    if (!bytes || size == 0 || size > (64u << 20)) return false;
    int n = 0;
    unsigned char* px = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 4);
    if (!px) return false;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        stbi_image_free(px);
        return false;
    }
    rgba.assign(px, px + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(px);
    return true;
}

Pictures::Pictures(std::vector<std::string> spriteFolders, Log* log)
    : folders_(std::move(spriteFolders))
    , log_(log)
{
}

Pictures::~Pictures() { contextLost(); }

void Pictures::contextLost()
{
    if (life_->alive)
        for (auto& [name, p] : sprites_)
            if (p && p->texture) glDeleteTextures(1, &p->texture);
    sprites_.clear();
    life_->alive = false;
    life_ = std::make_shared<GlLife>();
}

const Picture* Pictures::sprite(const std::string& name)
{
    if (name.empty()) return nullptr;
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second.get();
    std::unique_ptr<Picture> pic;
    if (plainName(name)) {
        for (const auto& folder : folders_) {
            std::vector<unsigned char> bytes, rgba;
            int w = 0, h = 0;
            if (!readFile(folder + "/" + name + ".png", bytes)) continue;
            if (!decodePicture(bytes.data(), bytes.size(), rgba, w, h)) continue;
            pic = std::make_unique<Picture>();
            pic->texture = uploadTexture(rgba.data(), w, h, false);
            pic->width = w;
            pic->height = h;
            break;
        }
    }
    if (!pic && log_) log_->info("Sprite '" + name + "' has no picture; drawn as a plain rectangle");
    return sprites_.emplace(name, std::move(pic)).first->second.get();
}

const Picture* Pictures::texture(const Texture& t)
{
    if (auto* up = static_cast<Upload*>(t.native_.get())) {
        auto l = up->life.lock();
        if (l && l.get() == life_.get()) return up->failed ? nullptr : &up->picture;
    }
    auto up = std::make_shared<Upload>();
    up->life = life_;
    std::vector<unsigned char> bytes, rgba;
    int w = 0, h = 0;
    bool ok = false;
    if (!t.bytes.empty())
        ok = decodePicture(t.bytes.data(), t.bytes.size(), rgba, w, h);
    else if (!t.path.empty() && readFile(t.path, bytes))
        ok = decodePicture(bytes.data(), bytes.size(), rgba, w, h);
    if (ok) {
        up->picture.texture = uploadTexture(rgba.data(), w, h, false);
        up->picture.width = w;
        up->picture.height = h;
    } else {
        up->failed = true;
        if (log_)
            log_->warning("A picture could not be decoded" + (t.path.empty() ? std::string() : " (" + t.path + ")"));
    }
    t.native_ = up;
    return ok ? &up->picture : nullptr;
}

} // namespace kb::window
