/*
 * Finds, decodes and uploads the pictures of the 2D layer and remembers the result, misses
 * included, so the disk and the decoder are not asked again each frame. Sprites are cached by name
 * in sprites_; a texture's upload hangs on the texture itself through native_. Both are tied to
 * life_, which stands for the present GL context: contextLost marks it dead and makes a new one,
 * after which older uploads no longer count and texture makes them anew.
 */
#include "platform/window/Pictures.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/Batch2d.hpp"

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
        // A texture may outlive Pictures or the context; then the lock fails or alive is false,
        // and the GL name is not touched.
        auto l = life.lock();
        if (l && l->alive && picture.texture) glDeleteTextures(1, &picture.texture);
    }
};

// A picture file: a regular file (never a FIFO that would hold up a frame)
// of at most the decoder's size.
bool readFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxPictureBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // The file may have become shorter since its size was taken, so only the bytes really read are
    // kept.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return !out.empty();
}

// A name may contain subfolders but not climb out of the sprite folder: a/b passes, a/../b and /a
// do not.
bool plainName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name.front() == '/') return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

} // namespace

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
    // Uploads hold the old life weakly and check this flag, so none of them deletes a name that
    // belongs to a later context.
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
            // A file that does not decode counts like a missing one, and the next folder is tried.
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
        // An upload counts only if it was made in the present life. A failed one counts too, so a
        // broken picture is neither decoded nor logged again.
        if (l && l.get() == life_.get()) return up->failed ? nullptr : &up->picture;
    }
    auto up = std::make_shared<Upload>();
    up->life = life_;
    std::vector<unsigned char> bytes, rgba;
    int w = 0, h = 0;
    bool ok = false;
    std::string why = "the file cannot be read";
    const std::size_t decodedSize =
        t.width > 0 && t.height > 0 ? static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4 : 0;
    if (decodedSize > 0 && t.rgba_.size() == decodedSize) {
        // Decoded on download: upload those pixels and let them go.
        rgba.swap(t.rgba_);
        w = t.width;
        h = t.height;
        ok = true;
    } else if (!t.bytes.empty())
        ok = decodePicture(t.bytes.data(), t.bytes.size(), rgba, w, h, &why);
    else if (!t.path.empty() && readFile(t.path, bytes))
        ok = decodePicture(bytes.data(), bytes.size(), rgba, w, h, &why);
    if (ok) {
        up->picture.texture = uploadTexture(rgba.data(), w, h, false);
        up->picture.width = w;
        up->picture.height = h;
    } else {
        up->failed = true;
        if (log_)
            log_->warning("A picture could not be decoded" + (t.path.empty() ? std::string() : " (" + t.path + ")") +
                ": " + why + "; drawn plain");
    }
    t.native_ = up;
    return ok ? &up->picture : nullptr;
}

} // namespace kb::window
