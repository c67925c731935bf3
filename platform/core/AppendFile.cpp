#include "platform/core/AppendFile.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kb {

AppendFile::~AppendFile()
{
    if (file_) std::fclose(file_);
}

bool AppendFile::open(const std::string& path, std::string what, Report report)
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    what_ = std::move(what);
    report_ = std::move(report);
    reported_ = false;
    std::error_code ec;
    auto dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    return reopen();
}

bool AppendFile::reopen()
{
    // Closed on exec ("e"): a program the game starts (the desktop's opener,
    // and the browser it starts) does not keep the game's files open.
    file_ = std::fopen(path_.c_str(), "ae");
    if (!file_) {
        fail("open", std::strerror(errno));
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    size_ = ec ? 0 : static_cast<std::size_t>(size);
    return true;
}

void AppendFile::rotate()
{
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::rename(path_, path_ + ".1", ec);
    // When the full file cannot be moved, it is started anew in place rather
    // than left to grow.
    if (ec) std::filesystem::resize_file(path_, 0, ec);
    reopen();
}

bool AppendFile::writeLine(std::string_view text)
{
    if (!file_) return false;
    if (rotateAt_ > 0 && size_ > 0 && size_ + text.size() + 1 > rotateAt_) {
        rotate();
        if (!file_) return false;
    }
    size_ += text.size() + 1;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fputc('\n', file_) != EOF &&
        std::fflush(file_) == 0;
    if (!ok) {
        const std::string why = std::strerror(errno);
        // Closed before the report: the log reports through itself.
        std::fclose(file_);
        file_ = nullptr;
        fail("write to", why);
    }
    return ok;
}

void AppendFile::fail(const char* doing, const std::string& why)
{
    if (reported_) return;
    reported_ = true;
    if (report_)
        report_(std::string("Cannot ") + doing + " " + what_ + " " + path_ + " (" + why + "); its lines are dropped");
}

} // namespace kb
