#pragma once

// The depth check every JSON reader of the engine applies after its iterative parse (include from .cpp
// files only: it brings in RapidJSON).
#include <rapidjson/document.h>

#include <cstddef>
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

}  // namespace engine
