/*
 * Turns strings into textures: a text is wrapped and rasterised with SDL_ttf, trimmed to its ink
 * and kept in a map under a key made from the text and its settings. get draws a new text from a
 * staging texture and queues its pixels; beginFrame copies the queue into shared atlas pages and
 * points the layouts at them; endFrame counts frames and now and then drops what has gone unused.
 * The queue points into the map of entries, so an entry has to pass through drop before it is
 * erased. GL calls run throughout, so the context must be current.
 */
#include "platform/window/TextCache.hpp"

#include "platform/core/Log.hpp"
#include "platform/window/Batch2d.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <glm/common.hpp>

namespace kb::window {

namespace {

// Asks through an error code, so a missing or unreadable folder gives false instead of an
// exception.
bool exists(const std::string& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

std::vector<std::string> fontFolders()
{
    // Searched in this order, and fontPath takes the first hit, so a font in KELBROOK_FONT_DIR
    // wins over one with the same file name further down.
    std::vector<std::string> dirs;
    if (const char* d = std::getenv("KELBROOK_FONT_DIR")) dirs.emplace_back(d);
    dirs.emplace_back("assets/fonts");
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/share/fonts/dejavu");
    dirs.emplace_back("/usr/local/share/fonts");
    return dirs;
}

// Splits at line breaks, then wraps each paragraph at `width` pixels,
// breaking between words (a word wider than the line is broken between
// characters).
std::vector<std::string> wrap(TTF_Font* f, const std::string& text, int width)
{
    std::vector<std::string> lines;
    // Empty strings and strings SDL_ttf cannot measure count as 0 wide, so they are taken as
    // fitting and not broken up.
    auto widthOf = [&](const std::string& s) {
        int w = 0, h = 0;
        if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
        return w;
    };
    std::size_t start = 0;
    // The test is <=, so a line break at the very end still opens a last, empty line: for "a" and
    // a line break, start goes from 0 to 2, which equals the size, and two lines come out.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Text with CR LF line ends would otherwise keep the CR as a character at the end of the
        // line.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (width <= 0 || widthOf(para) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                std::size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                // Two spaces in a row give an empty word here, which adds its space to the line,
                // so double spaces inside a line survive.
                std::string tryLine = line.empty() ? word : line + " " + word;
                if (widthOf(tryLine) <= width) {
                    line = tryLine;
                } else if (!line.empty() && widthOf(word) <= width) {
                    // The word fits on a line by itself: the open line is closed and the space
                    // between the two is dropped.
                    lines.push_back(line);
                    line = word;
                } else {
                    // A word longer than the line: break it between characters.
                    std::string piece = line.empty() ? std::string() : line + " ";
                    // Steps by whole UTF-8 characters: n starts at 1 and grows over continuation
                    // bytes (10xxxxxx), so a two-byte letter is measured and moved as one. piece
                    // begins with the open line, so the long word first uses up what is left of
                    // it.
                    for (std::size_t k = 0; k < word.size();) {
                        std::size_t n = 1;
                        while (k + n < word.size() && (static_cast<unsigned char>(word[k + n]) & 0xC0) == 0x80) ++n;
                        std::string next = piece + word.substr(k, n);
                        // With an empty piece the character is taken even if it is wider than the
                        // line, so no empty line is pushed for it.
                        if (widthOf(next) > width && !piece.empty()) {
                            lines.push_back(piece);
                            piece = word.substr(k, n);
                        } else {
                            piece = next;
                        }
                        k += n;
                    }
                    // The tail of the broken word stays open, so the next words can join it.
                    line = piece;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

} // namespace

// Starts SDL_ttf and looks up the default font. If either fails, ready_ stays false and get hands
// out the empty layout.
TextCache::TextCache(Log* log)
    : log_(log)
{
    if (TTF_Init() != 0) {
        if (log_) log_->error(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
        return;
    }
    inited_ = true;
    ready_ = !fontPath("default").empty();
    if (!ready_ && log_) log_->error("Text: no DejaVu font found; texts are not drawn");
}

// Deletes each texture through its owner. layout.texture belongs to the entry only when page is
// below 0; otherwise it names the staging texture or the page's, which go through staging and
// pages_. The fonts are closed before TTF_Quit, and that runs only if TTF_Init worked.
TextCache::~TextCache()
{
    for (auto& [k, e] : entries_) {
        if (e.page < 0 && e.layout.texture) glDeleteTextures(1, &e.layout.texture);
        if (e.staging) glDeleteTextures(1, &e.staging);
    }
    for (auto& p : pages_) glDeleteTextures(1, &p.texture);
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (inited_) TTF_Quit();
}

// Remembers the answer for a name, misses included, so the folders are searched and the fallback
// logged once per name. An unknown name falls back to "default"; the recursion ends there, because
// that name gives DejaVuSans.ttf, which the fallback leaves out. An empty result means that the
// default font was not found either.
std::string TextCache::fontPath(const std::string& name)
{
    auto it = paths_.find(name);
    if (it != paths_.end()) return it->second;
    std::string file;
    if (name.empty() || name == "default" || name == "Arial" || name == "sans")
        file = "DejaVuSans.ttf";
    else if (name == "bold")
        file = "DejaVuSans-Bold.ttf";
    else if (name == "mono")
        file = "DejaVuSansMono.ttf";
    else
        file = name.find('.') == std::string::npos ? name + ".ttf" : name;
    // A name with a slash or two dots in a row is not looked up, which keeps the search to the
    // listed folders; it gets the default font.
    std::string found;
    if (file.find('/') == std::string::npos && file.find("..") == std::string::npos)
        for (const auto& dir : fontFolders())
            if (exists(dir + "/" + file)) {
                found = dir + "/" + file;
                break;
            }
    if (found.empty() && file != "DejaVuSans.ttf") {
        if (log_) log_->info("Text: font '" + name + "' not found; using the default font");
        found = fontPath("default");
    }
    paths_[name] = found;
    return found;
}

// Keeps one open font per name and size. A failed open is stored as null, so it is warned about
// once and not tried again; the caller has to check for null.
TTF_Font* TextCache::font(const std::string& name, int pixels)
{
    std::string key = name + "@" + std::to_string(pixels);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    std::string path = fontPath(name);
    TTF_Font* f = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixels);
    if (!f && log_) log_->warning("Text: cannot open the font " + path + ": " + TTF_GetError());
    fonts_[key] = f;
    return f;
}

glm::vec2 TextCache::whiteUv()
{
    // The middle of the 4 x 4 white block in each page's top-left corner.
    return glm::vec2(2.0f / static_cast<float>(kPageSize));
}

// Returns the new page's index. The push_back may move the pages in memory, so a Page reference
// taken before this call must not be used after it.
int TextCache::newPage()
{
    Page p;
    glGenTextures(1, &p.texture);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    // Null data leaves the texels undefined; the white block and the rectangles copied in later
    // are the parts with known contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSize, kPageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists, and GL's default minification filter expects mipmaps: without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::vector<unsigned char> white(4 * 4 * 4, 255);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    // Pixel store settings are global GL state, so the default of 4 is put back for other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    pages_.push_back(p);
    clearPage(static_cast<int>(pages_.size()) - 1);
    return static_cast<int>(pages_.size()) - 1;
}

// Resets the shelves and counts but touches neither texels nor entries. Entries lying on the page
// must be dropped first, or they would go on naming rectangles that new texts are written into.
void TextCache::clearPage(int page)
{
    Page& p = pages_[static_cast<std::size_t>(page)];
    // The first row keeps the white block; every entry brings its own
    // clear border, so what was there before is never sampled.
    p.shelfX = 0;
    // With shelfH at 0 nothing fits the open shelf, so the first text opens one at y = 4, below
    // the white block.
    p.shelfY = 4;
    p.shelfH = 0;
    p.live = 0;
    p.usedArea = p.liveArea = 0;
    p.full = false;
}

// Packs pictures side by side on a shelf as high as its first one. On a new page 100 x 20 goes to
// (0, 4), 50 x 18 to (100, 4), and 60 x 30, too high for a shelf of 20, opens the next at (0, 24).
// What was left of the closed shelf stays unused until the page is cleared.
bool TextCache::place(int w, int h, int& page, glm::ivec2& at)
{
    // The white block takes the top 4 rows, so 1020 is the greatest height. Whatever passes here
    // fits an empty page, so the last call of fits succeeds.
    if (w > kPageSize || h > kPageSize - 4) return false;
    auto fits = [&](Page& p) {
        if (p.shelfX + w <= kPageSize && h <= p.shelfH && p.shelfY + p.shelfH <= kPageSize) {
            at = {p.shelfX, p.shelfY};
            p.shelfX += w;
            return true;
        }
        // A new shelf under the open one.
        const int y = p.shelfY + p.shelfH;
        // Fails without touching the shelf, so a smaller picture may still find room here later.
        // The full flag is a note for endFrame and does not stop placing.
        if (y + h > kPageSize) return false;
        p.shelfY = y;
        p.shelfX = w;
        p.shelfH = h;
        at = {0, y};
        return true;
    };
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (fits(pages_[i])) {
            page = static_cast<int>(i);
            return true;
        } else {
            pages_[i].full = true;
        }
    if (pages_.size() >= static_cast<std::size_t>(kMaxPages)) return false;
    page = newPage();
    return fits(pages_[static_cast<std::size_t>(page)]);
}

// Releases the entry's textures and its share of the page; the caller erases the entry itself
// afterwards. The queued copy has to go too, or beginFrame would write through a dangling pointer.
// The rectangle is not given back: liveArea falls while usedArea stays, and endFrame compares the
// two.
void TextCache::drop(Entry& e)
{
    if (e.staging) {
        glDeleteTextures(1, &e.staging);
        e.staging = 0;
        pending_.erase(
            std::remove_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.entry == &e; }),
            pending_.end());
    }
    if (e.page < 0) {
        if (e.layout.texture) glDeleteTextures(1, &e.layout.texture);
    } else {
        Page& p = pages_[static_cast<std::size_t>(e.page)];
        --p.live;
        p.liveArea -= e.area;
    }
    e.layout.texture = 0;
}

// The returned reference survives later calls, since growing an unordered_map does not move its
// elements, and ends when endFrame drops the entry. Texture and uv change in beginFrame as the
// text moves to its page, so copies of them must not be kept across frames.
const TextLayout& TextCache::get(const std::string& text, const std::string& fontName, int pixels, int wrapWidth,
    HAlign align, float lineSpacing, const TextOutline* outline)
{
    if (!ready_ || text.empty() || pixels <= 0) return empty_;
    pixels = std::clamp(pixels, 4, 400);
    // Written so that NaN fails the test too: 0, negative values, NaN and anything over 10 become
    // 1.
    if (!(lineSpacing > 0.0f) || lineSpacing > 10.0f) lineSpacing = 1.0f;
    wrapWidth = std::clamp(wrapWidth, 0, 16384);
    const int margin = outline ? std::clamp(outline->pixels, 1, 16) : 0;
    // Rounds 0 to 1 onto 0 to 255: 0.5 gives 127.5 and so 128. The key uses these bytes as well,
    // so outline colours that round alike share one picture.
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    std::string key;
    key.reserve(text.size() + fontName.size() + 64);
    key += fontName;
    // The spacing goes in as hundredths, 1.5 as 150. Whatever changes the picture has to be in the
    // key, or one text would be handed another's picture.
    key += '|' + std::to_string(pixels) + '|' + std::to_string(wrapWidth) + '|' +
        std::to_string(static_cast<int>(align)) + '|' + std::to_string(static_cast<int>(lineSpacing * 100.0f)) + '|';
    if (outline) {
        for (float v : {outline->fill.r, outline->fill.g, outline->fill.b, outline->fill.a, outline->color.r,
                 outline->color.g, outline->color.b, outline->color.a})
            key += std::to_string(byte(v)) + ',';
        key += std::to_string(margin) + '|';
    }
    key += text;
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.lastUsed = frame_;
        return it->second.layout;
    }

    Entry e;
    e.lastUsed = frame_;
    ++made_;
    Pending moving;
    // Without a font the entry is still stored, with texture 0, so the same text is not tried
    // again while it is kept.
    TTF_Font* f = font(fontName, pixels);
    if (f) {
        std::vector<std::string> lines = wrap(f, text, wrapWidth);
        // A line skip of 20 at a spacing of 1.5 gives 30 pixels. The minimum of 1 keeps the lines
        // from all landing on one row.
        int skip = std::max(1, static_cast<int>(static_cast<float>(TTF_FontLineSkip(f)) * lineSpacing + 0.5f));
        int height = TTF_FontHeight(f);
        std::vector<SDL_Surface*> surfaces;
        int widest = 0;
        for (auto& l : lines) {
            SDL_Surface* s = nullptr;
            // Empty lines, and lines that fail to render, stay in the list as null, because the
            // index decides how far down a line is placed.
            if (!l.empty()) {
                SDL_Color white{255, 255, 255, 255};
                SDL_Surface* raw = TTF_RenderUTF8_Blended(f, l.c_str(), white);
                if (raw) {
                    // RGBA32 means R, G, B, A in memory on either byte order, which is why the
                    // coverage is read from byte 3 of a pixel.
                    s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
                    SDL_FreeSurface(raw);
                }
            }
            if (s) widest = std::max(widest, s->w);
            surfaces.push_back(s);
        }
        // A single character can be wider than wrapWidth; the box then grows, so that x0 does not
        // go below 0.
        int w = wrapWidth > 0 ? std::max(wrapWidth, widest) : widest;
        // Three lines with a skip of 24 and a font height of 22 make 2 * 24 + 22 = 70.
        int h = static_cast<int>(lines.size() - 1) * skip + height;
        if (w > 0 && h > 0) {
            // The glyphs' coverage over the box, with room for the outline round it.
            const int cw = w + 2 * margin, ch = h + 2 * margin;
            std::vector<unsigned char> alpha(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), 0);
            for (std::size_t i = 0; i < surfaces.size(); ++i) {
                SDL_Surface* s = surfaces[i];
                if (!s) continue;
                int x0 = align == HAlign::Left ? 0 : align == HAlign::Center ? (w - s->w) / 2 : w - s->w;
                int y0 = static_cast<int>(i) * skip;
                SDL_LockSurface(s);
                for (int y = 0; y < s->h; ++y) {
                    int ty = y0 + y;
                    if (ty < 0 || ty >= h) continue;
                    const auto* row =
                        static_cast<const unsigned char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
                    for (int x = 0; x < s->w; ++x) {
                        int tx = x0 + x;
                        if (tx < 0 || tx >= w) continue;
                        unsigned char a = row[x * 4 + 3];
                        auto& dst = alpha[static_cast<std::size_t>(ty + margin) * static_cast<std::size_t>(cw) +
                            static_cast<std::size_t>(tx + margin)];
                        // Lines can overlap at a small spacing; the stronger coverage wins, so a
                        // later line does not wipe out an earlier one.
                        dst = std::max(dst, a);
                    }
                }
                SDL_UnlockSurface(s);
            }
            auto coverage = [&](int x, int y) -> float {
                if (x < 0 || y < 0 || x >= cw || y >= ch) return 0.0f;
                return static_cast<float>(alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) +
                           static_cast<std::size_t>(x)]) /
                    255.0f;
            };
            // The picture, straight alpha: white glyphs, or the fill over the
            // outline as eight shifted copies blended one over another would
            // show it.
            std::vector<unsigned char> rgba(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 4, 0);
            // Only round the glyphs (a caption being typed is a few letters in a wide box).
            glm::ivec2 from(cw, ch), to(0, 0);
            // Bounds of the glyphs, with to exclusive. Without ink, from stays at (cw, ch) and to
            // at 0; widened by the margin they still do not meet, so the loops that follow do
            // nothing.
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    if (alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) +
                            static_cast<std::size_t>(x)]) {
                        from = glm::min(from, glm::ivec2(x, y));
                        to = glm::max(to, glm::ivec2(x + 1, y + 1));
                    }
            from = glm::max(from - glm::ivec2(margin), glm::ivec2(0));
            to = glm::min(to + glm::ivec2(margin), glm::ivec2(cw, ch));
            glm::ivec2 lo(cw, ch), hi(0, 0);
            for (int y = from.y; y < to.y; ++y)
                for (int x = from.x; x < to.x; ++x) {
                    float g = coverage(x, y);
                    float r = 1.0f, gr = 1.0f, b = 1.0f, a = g;
                    if (outline) {
                        // What the eight copies let through together: two copies of 0.5 leave
                        // 0.25, so ao is 0.75.
                        float clear = 1.0f;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                if (dx || dy)
                                    clear *= 1.0f - outline->color.a * coverage(x - dx * margin, y - dy * margin);
                        const float ao = 1.0f - clear, af = outline->fill.a * g;
                        // The fill over the outline, divided by the total alpha because straight
                        // alpha stores colours unweighted. With af and ao both 0.5, k is 0.25 and
                        // a is 0.75: two thirds fill, one third outline.
                        a = af + ao * (1.0f - af);
                        if (a > 0.0f) {
                            const float k = ao * (1.0f - af);
                            r = (outline->fill.r * af + outline->color.r * k) / a;
                            gr = (outline->fill.g * af + outline->color.g * k) / a;
                            b = (outline->fill.b * af + outline->color.b * k) / a;
                        }
                    }
                    const int ab = byte(a);
                    // Alpha that rounds to 0 does not count as ink, so it does not widen the
                    // trimmed picture.
                    if (ab == 0) continue;
                    unsigned char* px = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) +
                                                  static_cast<std::size_t>(x)) *
                        4];
                    px[0] = static_cast<unsigned char>(byte(r));
                    px[1] = static_cast<unsigned char>(byte(gr));
                    px[2] = static_cast<unsigned char>(byte(b));
                    px[3] = static_cast<unsigned char>(ab);
                    lo = glm::min(lo, glm::ivec2(x, y));
                    hi = glm::max(hi, glm::ivec2(x + 1, y + 1));
                }
            e.layout.width = w;
            e.layout.height = h;
            e.layout.lines = static_cast<int>(lines.size());
            if (hi.x > lo.x && hi.y > lo.y) {
                // The inked part with a clear border of one pixel (what the
                // smooth sampling reaches at its edge).
                const int iw = hi.x - lo.x, ih = hi.y - lo.y, pw = iw + 2, ph = ih + 2;
                std::vector<unsigned char> part(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4, 0);
                for (int y = 0; y < ih; ++y)
                    std::memcpy(&part[(static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(pw) + 1) * 4],
                        &rgba[(static_cast<std::size_t>(y + lo.y) * static_cast<std::size_t>(cw) +
                                  static_cast<std::size_t>(lo.x)) *
                            4],
                        static_cast<std::size_t>(iw) * 4);
                int page = -1;
                glm::ivec2 at(0);
                // Back from the widened picture to box coordinates: with a margin of 2, ink in
                // column 0 lies at -2.
                e.layout.inkMin = lo - glm::ivec2(margin);
                e.layout.inkMax = hi - glm::ivec2(margin);
                const glm::vec2 inner(static_cast<float>(iw), static_cast<float>(ih));
                // Drawn this frame from a texture of its own: writing into a
                // page now would wait for the renderer to finish what is
                // queued from it (the frame so far). It moves to its place
                // in the page at the start of the next frame.
                const glm::vec2 own(static_cast<float>(pw), static_cast<float>(ph));
                e.staging = uploadTexture(part.data(), pw, ph, false, false);
                e.layout.texture = e.staging;
                // Skips the border pixel: ink 30 wide in a picture 32 wide runs from 1/32 to
                // 31/32.
                e.layout.uvMin = glm::vec2(1.0f) / own;
                e.layout.uvMax = (glm::vec2(1.0f) + inner) / own;
                if (place(pw, ph, page, at)) {
                    // Taken after place, which may have added a page and moved the others in
                    // memory.
                    Page& pg = pages_[static_cast<std::size_t>(page)];
                    e.page = page;
                    e.area = static_cast<long>(pw) * ph;
                    ++pg.live;
                    pg.usedArea += e.area;
                    pg.liveArea += e.area;
                    const glm::vec2 size(static_cast<float>(kPageSize));
                    // The entry pointer stays null for now, as e is a local about to be moved into
                    // the map. The uv are those within the page, again past the border: at x = 100
                    // they start at 101/1024.
                    moving = Pending{nullptr, page, at, pw, ph, std::move(part), (glm::vec2(at) + 1.0f) / size,
                        (glm::vec2(at) + 1.0f + inner) / size};
                } else {
                    // No room in the pages: it keeps a texture of its own.
                    e.layout.texture = e.staging;
                    // The layout is the owner now; with staging at 0, drop and the destructor
                    // delete the texture once.
                    e.staging = 0;
                }
            }
        }
        for (auto* s : surfaces)
            if (s) SDL_FreeSurface(s);
    }
    Entry& kept = entries_.emplace(std::move(key), std::move(e)).first->second;
    // page is set only when place found room. Map elements keep their address as the map grows, so
    // the pointer holds until drop takes it out of the queue.
    if (moving.entry == nullptr && moving.page >= 0) {
        moving.entry = &kept;
        pending_.push_back(std::move(moving));
    }
    return kept.layout;
}

void TextCache::beginFrame()
{
    // Nothing is queued from the pages yet: the texts made last frame go in.
    for (Pending& p : pending_) {
        glBindTexture(GL_TEXTURE_2D, pages_[static_cast<std::size_t>(p.page)].texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, p.at.x, p.at.y, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        Entry& e = *p.entry;
        // The layout is changed in place, so references handed out by get follow, and the staging
        // texture is no longer needed.
        e.layout.texture = pages_[static_cast<std::size_t>(p.page)].texture;
        e.layout.uvMin = p.uvMin;
        e.layout.uvMax = p.uvMax;
        glDeleteTextures(1, &e.staging);
        e.staging = 0;
    }
    if (!pending_.empty()) glBindTexture(GL_TEXTURE_2D, 0);
    pending_.clear();
}

void TextCache::endFrame()
{
    ++frame_;
    // One frame in 60 pays for the walk. A text goes 121 to 180 frames after its last use: used at
    // frame 59 it is dropped at 180, used at 60 only at 240.
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 120) {
            drop(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // A page that filled up with texts gone since is cleared for new ones;
    // what is still on it is laid out again when it is next drawn.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        Page& p = pages_[i];
        // A page stays if something lives on it, unless it is both full and mostly dead: with
        // 800000 pixels handed out, a full page is cleared once fewer than 200000 are live.
        // Resetting full makes it tell of misses since this check.
        if (p.live > 0 && !(p.full && p.liveArea * 4 < p.usedArea)) {
            p.full = false;
            continue;
        }
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.page == static_cast<int>(i)) {
                // Has to come before clearPage: drop counts the page down and takes the entry's
                // copy out of the queue.
                drop(it->second);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        clearPage(static_cast<int>(i));
    }
}

} // namespace kb::window
