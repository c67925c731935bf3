#pragma once
// Texts as textures, with SDL2_ttf and the DejaVu fonts: wrapped at a
// width, each line aligned, kept while they are drawn.

#include "platform/window/Gl.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace kb {
class Log;
}

namespace kb::window {

struct TextLayout {
    GLuint texture = 0; // white, the glyphs in alpha; 0 for an empty text
    int width = 0;      // the box: the wrap width, else the longest line
    int height = 0;
    int lines = 0;
};

enum class HAlign { Left, Center, Right };

class TextCache {
public:
    explicit TextCache(Log* log);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool ready() const { return ready_; }
    // A laid-out text: `pixels` high glyphs, wrapped at wrapWidth (0: only
    // at line breaks).
    const TextLayout& get(const std::string& text, const std::string& font, int pixels, int wrapWidth, HAlign align,
        float lineSpacing = 1.0f);
    // Drops the texts not drawn for a while; call once a frame.
    void endFrame();
    std::size_t size() const { return entries_.size(); }
    // Where a font name is found ("default", "bold", "mono", a file name).
    std::string fontPath(const std::string& name);

private:
    TTF_Font* font(const std::string& name, int pixels);
    struct Entry {
        TextLayout layout;
        long lastUsed = 0;
    };
    Log* log_;
    bool ready_ = false;
    bool inited_ = false;
    long frame_ = 0;
    std::unordered_map<std::string, TTF_Font*> fonts_;
    std::unordered_map<std::string, std::string> paths_;
    std::unordered_map<std::string, Entry> entries_;
    TextLayout empty_;
};

} // namespace kb::window
