#pragma once
// A file the game only ever appends lines to: the log and the analytics
// events. Its folder is made when missing, and every line is flushed at once,
// so a crash loses nothing written before it.
//
// A file that cannot be opened, or a line that cannot be written (a full
// disk, a folder in its place), is reported once through the report
// function given at open (the log); the lines meant for it are dropped from
// then on without a word more.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kb {

class AppendFile {
public:
    using Report = std::function<void(const std::string&)>;

    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends to this file from now on; what describes it ("the log file")
    // starts the report. False (reported) when it cannot be opened.
    bool open(const std::string& path, std::string what, Report report);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // Appends text and a line break. False when the file is not open or the
    // write failed (reported the first time).
    bool writeLine(std::string_view text);
    // From now on, a line that would take the file past bytes first moves
    // the file to "<path>.1" (replacing an older one) and starts it anew.
    // 0: the file only grows.
    void setRotateAt(std::size_t bytes) { rotateAt_ = bytes; }

private:
    void fail(const char* doing, const std::string& why);
    bool reopen();
    void rotate();

    std::FILE* file_ = nullptr;
    std::string path_, what_;
    Report report_;
    bool reported_ = false;
    std::size_t size_ = 0, rotateAt_ = 0;
};

} // namespace kb
