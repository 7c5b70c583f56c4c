#pragma once

// The depth check every JSON reader of the engine applies after its iterative parse (include from .cpp
// files only: it brings in RapidJSON).
#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/JsonLimits.h"

namespace engine {

// True when `value` nests no deeper than `maxDepth` containers; walks with a stack of its own.
inline bool jsonDepthWithin(const rapidjson::Value& value, size_t maxDepth) {
    std::vector<std::pair<const rapidjson::Value*, size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->IsObject() && !current->IsArray()) continue;
        if (depth > maxDepth) return false;
        if (current->IsObject()) {
            for (const auto& member : current->GetObject()) pending.emplace_back(&member.value, depth + 1);
        } else {
            for (const auto& item : current->GetArray()) pending.emplace_back(&item, depth + 1);
        }
    }
    return true;
}

// Reads outside text into `document`: the iterative parser keeps the stack flat however deep the text
// nests, and anything deeper than kMaxJsonDepth is refused, so no later walk over the document (a copy, a
// write) can recurse that deep. False, with `document` null, when the text is not one JSON value or nests
// too deep (`tooDeep` says which).
inline bool readJson(rapidjson::Document& document, std::string_view text, bool* tooDeep = nullptr) {
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    const bool parsed = !document.HasParseError();
    const bool deep = parsed && !jsonDepthWithin(document, kMaxJsonDepth);
    if (tooDeep) *tooDeep = deep;
    if (parsed && !deep) return true;
    document.SetNull();
    return false;
}

}  // namespace engine
