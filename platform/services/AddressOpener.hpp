#pragma once
// Opening an address with the desktop: a store page, a mail to write, a web
// page. Only the schemes the game uses are opened (market:, mailto:, https:,
// http:), and only in a safe shape (see safeShape); anything else is refused
// with a log line, so an address that came from the network can never start
// a program, open a local file or attach one to a mail.
//
//   kb::AddressOpener::of(engine).open("mailto:help@example.com?subject=Hi");
//
// The desktop's opener (xdg-open) is started directly with the address as its
// one argument: no shell ever sees it. A machine without an opener logs a
// warning and the game goes on; a child that exits with an error is logged
// when it is reaped. Until the program asks for the desktop's opener
// (useProgram, as the game does when it has a window), an allowed address is
// only logged: headless runs and tests start nothing. Tests install a
// launcher of their own (setLauncher) that records what it was given. Every
// allowed address is on the trace as "open <address>".

#include "platform/core/Engine.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kb {

class AddressOpener : public System {
public:
    // Starts the opener for one address; returns whether it was started.
    // It may log what went wrong.
    using Launcher = std::function<bool(const std::string& address)>;

    // The engine's opener, installed (opening nothing yet) when there is none.
    static AddressOpener& of(Engine& engine);
    explicit AddressOpener(Engine& engine);

    // Opens an allowed address; false (with a log line) for one that is
    // refused or could not be handed over.
    bool open(const std::string& address);
    void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    // The desktop opener, run as `program address` (found on PATH): the
    // game's is "xdg-open".
    void useProgram(std::string program);

    // Whether the address's scheme is one the game opens (letter case of the
    // scheme aside) and it holds no control characters.
    static bool allowed(std::string_view address);
    // Whether an allowed address also has a shape that is safe to hand to
    // the desktop, whoever wrote it (a downloaded list, say): mailto: with no
    // parameter but subject, body, cc and bcc and no line break in a header;
    // http(s): with a plain host and no user name; market: in the store's own
    // forms (details?id=<package>, search?q=). why gets what is wrong.
    static bool safeShape(std::string_view address, std::string* why = nullptr);

    // Reaps the openers that have ended, logging a failed one.
    void afterLateUpdate() override;

private:
    bool spawn(const std::string& program, const std::string& address);

    Engine* engine_;
    Launcher launcher_;
    struct Child {
        pid_t pid;
        std::string address;
    };
    std::vector<Child> children_;
};

} // namespace kb
