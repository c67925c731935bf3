#pragma once
// Pictures of the screen, and the file test the screenshot key needs.
//
//   if (!kb::fileExists(engine, name)) kb::ScreenCapture::of(engine).capture(name);
//
// A capture is a file in the game's data folder (where the saved progress
// is), or in the working folder when the run keeps its data in memory, named
// by a plain file name: no folder, no leading dot. The picture is of the
// frame being made: the window writes it as a PNG file once the frame is
// drawn, never through a link and never over anything but an earlier
// capture (a regular file of that name). Without a window (headless) there is no
// screen: the request is kept in requested() and one line is logged.

#include "platform/core/Engine.hpp"

#include <deque>
#include <string>
#include <vector>

namespace kb {

class ScreenCapture : public System {
public:
    // The engine's capture service, installed when there is none yet.
    static ScreenCapture& of(Engine& engine);
    explicit ScreenCapture(Engine& engine)
        : engine_(&engine)
    {
    }

    // Ask for a picture of this frame in the file `name`. False (with a log
    // line) for a name that is not a plain file name.
    bool capture(const std::string& name);
    // Every file asked for (resolved paths), the most recent kKept, oldest first.
    const std::deque<std::string>& requested() const { return requested_; }
    static constexpr std::size_t kKept = 64;

    // For the window: it takes the frame's requests after drawing.
    void setWindowAttached(bool on) { windowAttached_ = on; }
    bool windowAttached() const { return windowAttached_; }
    std::vector<std::string> takePending();

    void afterLateUpdate() override;

private:
    Engine* engine_;
    bool windowAttached_ = false;
    std::vector<std::string> pending_;
    std::deque<std::string> requested_;
};

// Where a screenshot name is written (see above); "" for a name that is not
// a plain file name.
std::string screenshotPath(const Engine& engine, const std::string& name);
// Whether a regular file of that name exists, resolved the same way.
bool fileExists(const Engine& engine, const std::string& name);
// Whether anything of that name is there (a file, a folder, a link, even one
// to nowhere): a name to skip when looking for a free one.
bool nameTaken(const Engine& engine, const std::string& name);
// Writes a capture's bytes to a path screenshotPath gave: through a new file
// renamed into place, so a link of that name is replaced, not followed.
// False with the reason when the name is taken by anything but a regular
// file of its own (a folder, a link, a FIFO, a file with other names).
bool writeCaptureFile(const std::string& path, const void* bytes, std::size_t size, std::string& error);

} // namespace kb
