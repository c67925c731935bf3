#pragma once
// Reads and writes the list shape: one JSON object whose single member
// "Items" is an array of records.
//
//   std::vector<Game> games;
//   std::string why;
//   if (!JsonHelper::FromJson(text, games, why)) log(why);
//   std::string text = JsonHelper::ToJson(games, true);
//
// Reading is strict about the shape (an object with an "Items" array, each
// item a record of the right member types) and never throws: a document
// that is not JSON or not the shape gives false, an empty list and the
// reason.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class JsonHelper {
public:
    template <class T> static bool FromJson(const std::string& json, std::vector<T>& out, std::string& why)
    {
        out.clear();
        auto doc = nlohmann::json::parse(json, nullptr, false);
        if (doc.is_discarded()) {
            why = "not JSON";
            return false;
        }
        if (!doc.is_object()) {
            why = std::string("the document is ") + doc.type_name() + ", not an object";
            return false;
        }
        auto items = doc.find("Items");
        if (items == doc.end()) {
            why = "there is no \"Items\" member";
            return false;
        }
        if (!items->is_array()) {
            why = std::string("\"Items\" is ") + items->type_name() + ", not an array";
            return false;
        }
        try {
            std::vector<T> read;
            read.reserve(items->size());
            for (const auto& item : *items) read.push_back(item.template get<T>());
            out = std::move(read);
            return true;
        } catch (const nlohmann::json::exception& e) {
            why = e.what();
            return false;
        }
    }

    template <class T> static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false)
    {
        nlohmann::json doc{{"Items", array}};
        return doc.dump(prettyPrint ? 4 : -1);
    }
};
