/*
 * Turns the level and vehicle arguments into lists of numbers, taken apart at the commas and
 * checked part by part. Both parsers clear the output first and return at the first bad part, so
 * after an error the list may hold the parts before it and only the returned text tells success.
 */
#include "autoplay/Options.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace autoplay {

namespace {

bool number(const std::string& s, int& v)
{
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole string must be used up: "3x" fails here although from_chars reads the 3.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

std::string parseLevels(const std::string& text, std::vector<int>& out)
{
    out.clear();
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int a = 0, b = 0;
        // The search starts at index 1 so that a leading minus stays with its number: "-3" reads
        // as -3 and fails the range check, "5-7" splits into 5 and 7.
        auto dash = part.find('-', 1);
        bool ok = dash == std::string::npos ? number(part, a) && (b = a, true)
                                            : number(part.substr(0, dash), a) && number(part.substr(dash + 1), b);
        if (!ok) return "'" + part + "' is not a level or a range of levels (like 0-11)";
        if (a < 0 || b > 11 || a > b) return "'" + part + "': levels go from 0 to 11, the smaller first";
        for (int l = a; l <= b; ++l)
            if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    }
    if (out.empty()) return "no level given";
    return "";
}

std::string parseVehicles(const std::string& text, std::vector<int>& out)
{
    out.clear();
    if (text == "all") {
        out = {0, 1, 2, 3};
        return "";
    }
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int v = 0;
        if (!number(part, v) || v < 0 || v > 3)
            return "'" + part + "' is not a vehicle (0 the bike, 1 to 3 the cars, a list like 0,1, or all)";
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    // getline yields no part after a final comma, so "0," is caught here. Empty text leaves the
    // list empty, which ends the test before back() needs a character.
    if (out.empty() || text.back() == ',') return "'" + text + "' is not a list of vehicles";
    return "";
}

} // namespace autoplay
