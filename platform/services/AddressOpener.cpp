/*
 * Passes an address on only if its scheme is on a short list, and keeps track of the processes
 * that were started for it. open() checks the address, traces it and calls the installed launcher.
 * The launcher made by useProgram goes through spawn(), which records each child.
 * afterLateUpdate() polls those children without waiting and forgets the ended ones.
 */
#include "platform/services/AddressOpener.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kb {

namespace {

constexpr std::array<std::string_view, 4> kSchemes{"market:", "mailto:", "https:", "http:"};

// Only s is lowered, so prefix must already be lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

AddressOpener& AddressOpener::of(Engine& engine) { return engine.systemOrAdd<AddressOpener>(); }

AddressOpener::AddressOpener(Engine& engine)
    : engine_(&engine)
{
}

void AddressOpener::useProgram(std::string program)
{
    // The launcher captures this, so it must not be called after this object is gone.
    launcher_ = [this, program = std::move(program)](const std::string& address) { return spawn(program, address); };
}

bool AddressOpener::allowed(std::string_view address)
{
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    // Something must follow the scheme: "http:" alone is refused, "HTTP:x" passes.
    for (auto scheme : kSchemes)
        if (startsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
    return false;
}

bool AddressOpener::open(const std::string& address)
{
    if (!allowed(address)) {
        engine_->log().warning("Refused to open '" + address +
            "': only market:, mailto:, https: and http: addresses "
            "are opened");
        return false;
    }
    // Traced before the launcher is looked at, so a run without one leaves the same trace.
    engine_->trace("open", address);
    if (!launcher_) {
        engine_->log().info("Not opened (this run opens nothing on the desktop): " + address);
        return false;
    }
    return launcher_(address);
}

bool AddressOpener::spawn(const std::string& program, const std::string& address)
{
    // The address is one argument of the program itself, never a shell's line.
    std::string prog = program, arg = address;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        engine_->log().warning("Couldn't open '" + address + "': " + program +
            (rc == ENOENT ? " is not installed (no opener on this machine)"
                          : " failed: " + std::string(std::strerror(rc))));
        return false;
    }
    // True means the child started; whether it succeeded is known only once it is reaped.
    children_.push_back({pid, address});
    return true;
}

void AddressOpener::afterLateUpdate()
{
    // The index moves on only past a running child, since erasing shifts the next one into its
    // place.
    for (std::size_t i = 0; i < children_.size();) {
        int status = 0;
        pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
        if (r == 0) {
            ++i;
            continue;
        }
        // A child ended by a signal has no exit status and is logged as -1.
        if (r == children_[i].pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            engine_->log().warning("The opener could not open '" + children_[i].address + "' (exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace kb
