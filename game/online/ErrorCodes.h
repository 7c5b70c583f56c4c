#pragma once

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

// The error record a server message may carry: a message and an id. Kept, never acted on.
class ErrorCodes : public engine::Ref {
public:
    // A new record (empty message, id 0), autoreleased. Main thread only.
    static ErrorCodes* create();

    const std::string& getErrorMessage() const { return _message; }
    void setErrorMessage(const std::string& message) { _message = message; }
    int32_t getErrorId() const { return _id; }
    void setErrorId(int32_t id) { _id = id; }

    // Sets `value` to the object {"error_mesage", "error_id"}.
    void toJsonValue(rapidjson::Value& value,
                     rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
    // Applies "error_mesage" when a string and "error_id" when a number (truncated).
    void fromJsonObj(const rapidjson::Value& value);

private:
    ErrorCodes() = default;
    std::string _message;
    int32_t _id = 0;
};
