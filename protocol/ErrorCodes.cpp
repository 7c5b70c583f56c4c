/*
 * Creates autoreleased error records and lists their two JSON members in a table that writing
 * follows in order and reading looks up by key.
 */
#include "protocol/ErrorCodes.h"

#include "protocol/FieldCodec.h"

ErrorCodes* ErrorCodes::create() {
    auto* record = new ErrorCodes();
    record->autorelease();
    return record;
}

const FieldCodec::Table<ErrorCodes>& ErrorCodes::fields() {
    using namespace FieldCodec;
    static const Table<ErrorCodes> table = {
        text<ErrorCodes, &ErrorCodes::_message>("error_mesage"),
        integer<ErrorCodes, &ErrorCodes::_id>("error_id"),
    };
    return table;
}

PENDULA_JSON_RECORD(ErrorCodes);
