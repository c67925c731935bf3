#pragma once
// Texts as textures, with SDL2_ttf and the DejaVu fonts: wrapped at a
// width, each line aligned, kept while they are drawn. A text is laid out
// and rasterised once (again only when it changes), trimmed to its ink and
// packed with the others into a few atlas pages, so that the UI draws all
// its texts, and its plain shapes (each page has a white corner), from one
// texture. An outlined text has its outline baked in.

#include "platform/window/Gl.hpp"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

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
    GLuint texture = 0; // RGBA, straight alpha (white glyphs when not outlined); 0 for an empty text
    int width = 0;      // the box: the wrap width, else the longest line
    int height = 0;
    int lines = 0;
    // The part of the box with ink on it (an outline may reach a little out
    // of the box), in pixels from the box's top-left corner, y down; empty
    // (min == max) for a text of blanks.
    glm::ivec2 inkMin{0}, inkMax{0};
    // Where that part lies in the texture: its top-left and bottom-right.
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};
};

// An outline round the glyphs: the outline colour under copies of the
// glyphs moved `pixels` each way (eight of them), the fill on top.
struct TextOutline {
    glm::vec4 fill{1.0f};
    glm::vec4 color{0.0f};
    int pixels = 1;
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
    // at line breaks), with an outline baked in when one is given.
    const TextLayout& get(const std::string& text, const std::string& font, int pixels, int wrapWidth, HAlign align,
        float lineSpacing = 1.0f, const TextOutline* outline = nullptr);
    // Puts the texts made last frame into their pages; call once a frame
    // before anything is drawn (writing into a page the renderer still
    // draws from makes it wait).
    void beginFrame();
    // Drops the texts not drawn for a while; call once a frame, after the
    // frame's texts are drawn (a page may be cleared then).
    void endFrame();
    std::size_t size() const { return entries_.size(); }
    // Texts laid out and rasterised so far (each one once while it is kept).
    long made() const { return made_; }
    // The atlas pages and where their white corner is (for plain shapes).
    struct Page {
        GLuint texture = 0;
        int shelfY = 0, shelfX = 0, shelfH = 0; // the open shelf
        int live = 0;                           // entries on it
        long usedArea = 0, liveArea = 0;
        bool full = false; // an entry did not fit since the last clean-up
    };
    const std::vector<Page>& pages() const { return pages_; }
    static glm::vec2 whiteUv();
    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 4;
    // Where a font name is found ("default", "bold", "mono", a file name).
    std::string fontPath(const std::string& name);

private:
    TTF_Font* font(const std::string& name, int pixels);
    struct Entry {
        TextLayout layout;
        long lastUsed = 0;
        int page = -1; // -1: a texture of its own (no room in the pages)
        long area = 0;
        GLuint staging = 0; // drawn from until it moves into its page
    };
    struct Pending {
        Entry* entry = nullptr;
        int page = -1;
        glm::ivec2 at{0};
        int w = 0, h = 0;
        std::vector<unsigned char> pixels;
        glm::vec2 uvMin{0.0f}, uvMax{0.0f};
    };
    std::vector<Pending> pending_;
    // A place for a w x h picture in a page (its top-left), or false.
    bool place(int w, int h, int& page, glm::ivec2& at);
    int newPage();
    void clearPage(int page);
    void drop(Entry& e);
    std::vector<Page> pages_;
    Log* log_;
    bool ready_ = false;
    bool inited_ = false;
    long frame_ = 0;
    long made_ = 0;
    std::unordered_map<std::string, TTF_Font*> fonts_;
    std::unordered_map<std::string, std::string> paths_;
    std::unordered_map<std::string, Entry> entries_;
    TextLayout empty_;
};

} // namespace kb::window
