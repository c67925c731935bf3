/*
 * Checks an address and hands it to a launcher, which useProgram() can set to start an external
 * program. open() first asks allowed() about the scheme and raw control characters, then
 * safeShape(), which picks a parser by scheme and gives a reason for a refusal. Only an address
 * that passes both is traced and launched. spawn() doesn't wait for its child: it records the
 * process in children_, and afterLateUpdate() collects the exit status in a later frame.
 */
#include "platform/services/AddressOpener.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; spawn() passes it on so the child gets the same
// environment as the game.
extern char** environ;

namespace kb {

namespace {

constexpr std::array<std::string_view, 4> kSchemes{"market:", "mailto:", "https:", "http:"};

// Only s is lowered, so prefix must already be lower case; a capital in it would never match. The
// same holds for b in equalsNoCase().
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with %XX decoded; false for a broken escape.
bool percentDecode(std::string_view in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" fails here, while in "a%41" i is 1 and i + 2
        // = 3 is still below the size of 4.
        if (i + 2 >= in.size()) return false;
        const int hi = hexDigit(in[i + 1]), lo = hexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // "%0A" gives 0 * 16 + 10 = 10, a line feed, which hasControl() can then find in the
        // decoded text.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool hasControl(std::string_view s)
{
    // Read as unsigned so that UTF-8 bytes from 0x80 up don't turn negative and count as below
    // 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Splits "a=1&b=2" and hands each name and value to check; false when one fails.
template <class Check> bool eachParameter(std::string_view query, Check check)
{
    // An empty query passes without a call to check. "a=1&&b=2" hands over an empty name in the
    // middle, but a single trailing '&' adds no further pair.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (!check(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1)))
            return false;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return true;
}

// mailto:someone@example.com?subject=..&body=..&cc=..&bcc=.. and nothing
// else: no attachment, no other header. The recipients and the subject are
// header lines, so they may not hide a line break behind a %0A either.
bool safeMail(std::string_view rest, std::string& why)
{
    const auto q = rest.find('?');
    std::string decoded;
    // Without a '?' q is npos, and substr() then takes the whole rest as recipients. An empty
    // recipient list passes.
    if (!percentDecode(rest.substr(0, q), decoded) || hasControl(decoded)) {
        why = "a recipient with a broken escape or a line break";
        return false;
    }
    if (q == std::string_view::npos) return true;
    return eachParameter(rest.substr(q + 1), [&](std::string_view name, std::string_view value) {
        const bool header = equalsNoCase(name, "subject") || equalsNoCase(name, "cc") || equalsNoCase(name, "bcc");
        if (!header && !equalsNoCase(name, "body")) {
            why = "a mail parameter other than subject, body, cc and bcc";
            return false;
        }
        // The body must decode too, but it may hold encoded line breaks, since it is text and not
        // a header line.
        if (!percentDecode(value, decoded) || (header && hasControl(decoded))) {
            why = "a mail header with a broken escape or a line break";
            return false;
        }
        return true;
    });
}

// http(s)://host[:port][/path][?query][#fragment], the host a name or an
// address; no user name or password before it.
bool safeWeb(std::string_view rest, std::string& why)
{
    if (rest.substr(0, 2) != "//") {
        why = "no host";
        return false;
    }
    rest.remove_prefix(2);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority, port;
    // A bracketed address has colons of its own, so the port is looked for only after the ']':
    // "[::1]:80" splits into host "[::1]" and port ":80".
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            why = "a broken host";
            return false;
        }
        for (char c : host.substr(1, close - 1))
            if (!(hexDigit(c) >= 0 || c == ':' || c == '.')) {
                why = "a broken host";
                return false;
            }
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() != ':') {
            why = "a broken host";
            return false;
        }
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    // Searches the whole authority because "user:pw@host" has by now been cut into host "user" and
    // port ":pw@host". Coming before the port check, it reports the user name and not a broken
    // port.
    if (authority.find('@') != std::string_view::npos) {
        why = "a user name before the host";
        return false;
    }
    if (host.empty() || host == "[]") {
        why = "no host";
        return false;
    }
    if (!port.empty()) {
        port.remove_prefix(1);
        // At most five digits keeps number at 99999 or less, so the sum below can't overflow
        // before the range check.
        if (port.empty() || port.size() > 5) {
            why = "a broken port";
            return false;
        }
        long number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') {
                why = "a broken port";
                return false;
            }
            number = number * 10 + (c - '0');
        }
        if (number == 0 || number > 65535) {
            why = "a broken port";
            return false;
        }
    }
    // A bracketed host had its characters checked above. Other names are ASCII only, so an
    // international name has to come in its encoded "xn--" form.
    if (host.front() != '[')
        for (char c : host)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) {
                why = "a host that is not a plain name";
                return false;
            }
    return true;
}

// The store's own forms: market://details?id=<package>[&name=value...] and
// market://search?q=<words>.
bool safeMarket(std::string_view rest, std::string& why)
{
    auto plainName = [](std::string_view s) {
        if (s.empty()) return false;
        for (char c : s)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
                return false;
        return true;
    };
    if (rest.starts_with("//details?id=")) {
        // 13 is the length of "//details?id=", leaving the id and any parameters after it.
        rest.remove_prefix(13);
        const auto amp = rest.find('&');
        if (!plainName(rest.substr(0, amp))) {
            why = "a store page whose id is not a package name";
            return false;
        }
        if (amp == std::string_view::npos) return true;
        return eachParameter(rest.substr(amp + 1), [&](std::string_view name, std::string_view) {
            if (plainName(name)) return true;
            why = "a store page with a broken parameter";
            return false;
        });
    }
    // 11 is the length of "//search?q=", so at least one character of search words must follow.
    // Unlike the scheme, these forms are matched with case.
    if (rest.starts_with("//search?q=") && rest.size() > 11) return true;
    why = "not a store page or search";
    return false;
}

} // namespace

bool AddressOpener::safeShape(std::string_view address, std::string* why)
{
    std::string reason;
    bool ok = false;
    // Looks at the raw characters for all schemes; escaped ones are decoded and checked in
    // safeMail().
    if (hasControl(address))
        reason = "a control character";
    else if (startsWithNoCase(address, "mailto:"))
        ok = safeMail(address.substr(7), reason);
    else if (startsWithNoCase(address, "https:"))
        ok = safeWeb(address.substr(6), reason);
    else if (startsWithNoCase(address, "http:"))
        ok = safeWeb(address.substr(5), reason);
    else if (startsWithNoCase(address, "market:"))
        ok = safeMarket(address.substr(7), reason);
    else
        reason = "not a market:, mailto:, https: or http: address";
    // why may be null, and it is left untouched when the address passes.
    if (!ok && why) *why = reason;
    return ok;
}

AddressOpener& AddressOpener::of(Engine& engine) { return engine.systemOrAdd<AddressOpener>(); }

AddressOpener::AddressOpener(Engine& engine)
    : engine_(&engine)
{
}

void AddressOpener::useProgram(std::string program)
{
    // The launcher keeps its own copy of the program name but only a pointer to this object, so it
    // must not be called after the object is gone.
    launcher_ = [this, program = std::move(program)](const std::string& address) { return spawn(program, address); };
}

bool AddressOpener::allowed(std::string_view address)
{
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    // The size test refuses a bare scheme such as "https:" with nothing after it.
    for (auto scheme : kSchemes)
        if (startsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
    return false;
}

bool AddressOpener::open(const std::string& address)
{
    std::string why;
    if (!allowed(address)) {
        engine_->log().warning("Refused to open '" + address +
            "': only market:, mailto:, https: and http: addresses "
            "are opened");
        return false;
    }
    if (!safeShape(address, &why)) {
        engine_->log().warning("Refused to open '" + address + "': " + why);
        return false;
    }
    // Traced before the launcher is looked at, so a run that opens nothing still records the
    // address.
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
    // argv takes pointers to writable characters and must end with a null, hence the local copies
    // of both strings.
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program and returns the error number itself, so the
    // messages below read rc and not errno.
    int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        engine_->log().warning("Couldn't open '" + address + "': " + program +
            (rc == ENOENT ? " is not installed (no opener on this machine)"
                          : " failed: " + std::string(std::strerror(rc))));
        return false;
    }
    // True means only that the program started. The pid is kept because a finished child stays a
    // zombie until it is waited for.
    children_.push_back({pid, address});
    return true;
}

void AddressOpener::afterLateUpdate()
{
    // i moves on only past a child that is still running; erasing one shifts the next into the
    // same place.
    for (std::size_t i = 0; i < children_.size();) {
        int status = 0;
        // WNOHANG keeps the frame from blocking: 0 means still running, the pid means ended, and
        // -1 means the wait failed.
        pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
        if (r == 0) {
            ++i;
            continue;
        }
        // A failed wait drops the entry without a warning. A child ended by a signal has no exit
        // code and is logged as -1.
        if (r == children_[i].pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            engine_->log().warning("The opener could not open '" + children_[i].address + "' (exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace kb
