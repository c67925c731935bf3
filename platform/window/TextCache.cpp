#include "platform/window/TextCache.hpp"

#include "platform/core/Log.hpp"
#include "platform/window/Batch2d.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kb::window {

namespace {

bool exists(const std::string& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

std::vector<std::string> fontFolders()
{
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
    auto widthOf = [&](const std::string& s) {
        int w = 0, h = 0;
        if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
        return w;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (width <= 0 || widthOf(para) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                std::size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string tryLine = line.empty() ? word : line + " " + word;
                if (widthOf(tryLine) <= width) {
                    line = tryLine;
                } else if (!line.empty() && widthOf(word) <= width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    // A word longer than the line: break it between characters.
                    std::string piece = line.empty() ? std::string() : line + " ";
                    for (std::size_t k = 0; k < word.size();) {
                        std::size_t n = 1;
                        while (k + n < word.size() && (static_cast<unsigned char>(word[k + n]) & 0xC0) == 0x80) ++n;
                        std::string next = piece + word.substr(k, n);
                        if (widthOf(next) > width && !piece.empty()) {
                            lines.push_back(piece);
                            piece = word.substr(k, n);
                        } else {
                            piece = next;
                        }
                        k += n;
                    }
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

TextCache::~TextCache()
{
    for (auto& [k, e] : entries_)
        if (e.layout.texture) glDeleteTextures(1, &e.layout.texture);
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (inited_) TTF_Quit();
}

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

const TextLayout& TextCache::get(
    const std::string& text, const std::string& fontName, int pixels, int wrapWidth, HAlign align, float lineSpacing)
{
    if (!ready_ || text.empty() || pixels <= 0) return empty_;
    pixels = std::clamp(pixels, 4, 400);
    if (!(lineSpacing > 0.0f) || lineSpacing > 10.0f) lineSpacing = 1.0f;
    wrapWidth = std::clamp(wrapWidth, 0, 16384);
    std::string key;
    key.reserve(text.size() + fontName.size() + 32);
    key += fontName;
    key += '|' + std::to_string(pixels) + '|' + std::to_string(wrapWidth) + '|' +
        std::to_string(static_cast<int>(align)) + '|' + std::to_string(static_cast<int>(lineSpacing * 100.0f)) + '|';
    key += text;
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.lastUsed = frame_;
        return it->second.layout;
    }

    Entry e;
    e.lastUsed = frame_;
    TTF_Font* f = font(fontName, pixels);
    if (f) {
        std::vector<std::string> lines = wrap(f, text, wrapWidth);
        int skip = std::max(1, static_cast<int>(static_cast<float>(TTF_FontLineSkip(f)) * lineSpacing + 0.5f));
        int height = TTF_FontHeight(f);
        std::vector<SDL_Surface*> surfaces;
        int widest = 0;
        for (auto& l : lines) {
            SDL_Surface* s = nullptr;
            if (!l.empty()) {
                SDL_Color white{255, 255, 255, 255};
                SDL_Surface* raw = TTF_RenderUTF8_Blended(f, l.c_str(), white);
                if (raw) {
                    s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
                    SDL_FreeSurface(raw);
                }
            }
            if (s) widest = std::max(widest, s->w);
            surfaces.push_back(s);
        }
        int w = wrapWidth > 0 ? std::max(wrapWidth, widest) : widest;
        int h = static_cast<int>(lines.size() - 1) * skip + height;
        if (w > 0 && h > 0) {
            std::vector<unsigned char> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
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
                        auto& dst = alpha[static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(tx)];
                        dst = std::max(dst, a);
                    }
                }
                SDL_UnlockSurface(s);
            }
            e.layout.texture = uploadTexture(alpha.data(), w, h, true);
            e.layout.width = w;
            e.layout.height = h;
            e.layout.lines = static_cast<int>(lines.size());
        }
        for (auto* s : surfaces)
            if (s) SDL_FreeSurface(s);
    }
    return entries_.emplace(std::move(key), std::move(e)).first->second.layout;
}

void TextCache::endFrame()
{
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 120) {
            if (it->second.layout.texture) glDeleteTextures(1, &it->second.layout.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kb::window
