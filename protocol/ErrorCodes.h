#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"

// The error record a server message may carry: a message and an id. Kept, never acted on.
class ErrorCodes : public JsonRecord<ErrorCodes> {
public:
    // The id of a channel answer saying the server could not store what the envelope asked for: the
    // player may try again (the envelope's command id says which).
    static constexpr int32_t kTryAgain = 4;

    // A new record (empty message, id 0), autoreleased. Main thread only.
    static ErrorCodes* create();

    const std::string& getErrorMessage() const { return _message; }
    void setErrorMessage(const std::string& message) { _message = message; }
    int32_t getErrorId() const { return _id; }
    void setErrorId(int32_t id) { _id = id; }

    // The JSON members: {"error_mesage", "error_id"}.
    static const FieldCodec::Table<ErrorCodes>& fields();

private:
    ErrorCodes() = default;
    std::string _message;
    int32_t _id = 0;
};
