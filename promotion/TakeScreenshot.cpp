#include "promotion/TakeScreenshot.hpp"

#include "platform/core/Engine.hpp"
#include "platform/render/ScreenCapture.hpp"

std::string TakeScreenshot::nextName()
{
    std::string name;
    do {
        ++screenshotCount;
        name = "screenshot" + std::to_string(screenshotCount) + ".png";
    } while (kb::nameTaken(engine(), name)); // a folder or a link of the name is skipped too
    return name;
}

void TakeScreenshot::update()
{
    if (!engine().input().getKeyDown(kb::Key::F9)) return;
    kb::ScreenCapture::of(engine()).capture(nextName());
}
