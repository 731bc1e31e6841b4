#pragma once
// The JSON of the game-service protocol: a small reader into a value tree (objects keep their
// members in order, nesting at most 64 deep, integers kept exact up to 64 bits) and the quoting of
// text for the writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gameservice
{
    struct JsonValue
    {
        enum Type
        {
            kNull,
            kBool,
            kNumber,
            kString,
            kArray,
            kObject,
        };
        Type type = kNull;
        bool boolean = false;
        double number = 0.0;
        bool integral = false;  // a number written without fraction or exponent that fits 64 bits
        int64_t integer = 0;
        std::string text;
        std::vector<JsonValue> items;
        std::vector<std::string> names;  // an object's member names, in order, beside their values
        std::vector<JsonValue> values;

        bool IsObject() const { return type == kObject; }
        // The member of that name (null when absent or when this is no object).
        const JsonValue* Find(const char* name) const;
        // A member's value of the expected type, or the empty value of that type.
        std::string String(const char* name) const;
        double Number(const char* name) const;
        // A number with a fraction is truncated towards zero; one past what 64 bits hold gives the
        // nearest end of the range.
        int64_t Integer(const char* name) const;
        bool Bool(const char* name) const;
        // The member's items when it is an array; null otherwise.
        const std::vector<JsonValue>* Array(const char* name) const;
    };

    // Reads one JSON value filling the whole text (white space around it allowed); false on any error.
    [[nodiscard]] bool ParseJson(const char* data, size_t size, JsonValue& value);
    // The text as a JSON string, quotes included.
    std::string JsonQuote(const std::string& text);
}
