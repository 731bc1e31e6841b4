#pragma once
// Parsing JSON text that comes from outside (a file, a peer, a server) into a document whose nesting
// depth is bounded. The library's parser, its value copies and every converter that walks a document
// recurse once per level: text nested deeper than the limit is refused as it is read, so that none of
// them runs out of stack on a hostile text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <utility>

// The library's parse stack adds an offset to its null pointer when it takes its first entry:
// harmless, but undefined, so its functions are compiled without that one sanitizer check (the
// standard headers it uses come first, so that the attribute reaches only the library's functions).
// Where an earlier include brought the library, its functions were declared there already.
#if defined(__clang__) && !defined(RAPIDJSON_DOCUMENT_H_)
#define VELTO_BOUNDED_JSON_ATTRIBUTES
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#if defined(VELTO_BOUNDED_JSON_ATTRIBUTES)
#pragma clang attribute pop
#undef VELTO_BOUNDED_JSON_ATTRIBUTES
#endif

// The deepest nesting of arrays and objects an outside text may hold, the outermost one being the
// first level.
constexpr int kBoundedJSONMaxDepth = 256;

namespace boundedjson
{
    // Hands the parser's events on to the document and refuses a container that would open past the
    // limit, which stops the parse there: neither the parse nor the freeing of the document then
    // recurse deeper than the limit.
    // With ConvertNumbers, the parse hands over each number's text and the handler converts it with
    // NumberFlags (see ParseBoundedJSON).
    template<class Document, bool ConvertNumbers = false, unsigned NumberFlags = rapidjson::kParseDefaultFlags>
    struct DepthLimitedHandler
    {
        Document& document;
        int maxDepth;
        int depth = 0;
        bool tooDeep = false;
        rapidjson::Reader numberReader{};

        bool Null() { return document.Null(); }
        bool Bool(bool value) { return document.Bool(value); }
        bool Int(int value) { return document.Int(value); }
        bool Uint(unsigned value) { return document.Uint(value); }
        bool Int64(int64_t value) { return document.Int64(value); }
        bool Uint64(uint64_t value) { return document.Uint64(value); }
        bool Double(double value) { return document.Double(value); }
        bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
        {
            if constexpr (ConvertNumbers)
                return Number(text, length);
            else
                return document.RawNumber(text, length, copy);
        }
        bool String(const char* text, rapidjson::SizeType length, bool copy) { return document.String(text, length, copy); }
        bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
        bool StartObject() { return Enter() && document.StartObject(); }
        bool EndObject(rapidjson::SizeType count)
        {
            --depth;
            return document.EndObject(count);
        }
        bool StartArray() { return Enter() && document.StartArray(); }
        bool EndArray(rapidjson::SizeType count)
        {
            --depth;
            return document.EndArray(count);
        }

        // A number the parse has checked already. One whose digits are all zero is zero, whatever its
        // exponent: the library's full-precision conversion of a zero significand past its fast path
        // ("0e38", "0.0e100", "0e-300") reads an undefined value. Every other number converts as the
        // library converts it, into the same event.
        bool Number(const char* text, rapidjson::SizeType length)
        {
            bool zero = true;
            bool isDouble = false;
            for (rapidjson::SizeType i = 0; i < length && zero; ++i)
            {
                const char c = text[i];
                if (c == 'e' || c == 'E')
                {
                    isDouble = true;
                    break;
                }
                if (c == '.')
                    isDouble = true;
                else if (c >= '1' && c <= '9')
                    zero = false;
            }
            if (zero && isDouble)
                return document.Double(length > 0 && text[0] == '-' ? -0.0 : 0.0);
            rapidjson::MemoryStream memory(text, length);
            return !numberReader.template Parse<NumberFlags>(memory, document).IsError();
        }

        bool Enter()
        {
            if (depth >= maxDepth)
            {
                tooDeep = true;
                return false;
            }
            ++depth;
            return true;
        }
    };
}

// Parses length bytes of UTF-8 JSON into the document (which is left as it was on failure). False
// with the problem for text that is not JSON ("not JSON (<the library's message>)") or that nests
// deeper than maxDepth levels ("nested deeper than <maxDepth> levels"). The parse flags are the
// library's; a reader that writes its numbers back (and must read each one as the nearest double
// to its text, as printed with 17 digits) passes rapidjson::kParseFullPrecisionFlag.
// With the full-precision flag, each number's text is converted by the handler, which reads a zero as
// zero (the library's own conversion does not, see DepthLimitedHandler::Number).
template<unsigned ParseFlags = rapidjson::kParseDefaultFlags>
inline bool ParseBoundedJSON(rapidjson::Document& document, const char* text, size_t length, std::string& problem,
                             int maxDepth = kBoundedJSONMaxDepth)
{
    constexpr bool kConvertNumbers =
        (ParseFlags & rapidjson::kParseFullPrecisionFlag) != 0 && (ParseFlags & rapidjson::kParseNumbersAsStringsFlag) == 0;
    constexpr unsigned kReadFlags = kConvertNumbers ? (ParseFlags | rapidjson::kParseNumbersAsStringsFlag) : ParseFlags;
    boundedjson::DepthLimitedHandler<rapidjson::Document, kConvertNumbers, ParseFlags> handler{document, maxDepth};
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document&) {
        rapidjson::MemoryStream memory(text != nullptr ? text : "", text != nullptr ? length : 0);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
        rapidjson::Reader reader;
        result = reader.Parse<kReadFlags>(stream, handler);
        return !result.IsError();
    };
    document.Populate(generate);
    if (!result.IsError())
        return true;
    if (handler.tooDeep)
        problem = "nested deeper than " + std::to_string(maxDepth) + " levels";
    else
        problem = std::string("not JSON (") + rapidjson::GetParseError_En(result.Code()) + ")";
    return false;
}
