/*
 * Turns JSON text into a JsonValue tree, looks members up in that tree, and quotes text for
 * writing JSON. ParseJson clears the target and hands it to a JsonReader, which descends
 * recursively from ReadDocument through ReadValue, moving one cursor forward over the caller's
 * bytes without copying them first. Any read that returns false ends the whole parse, so the
 * cursor is never moved back after a failure. The lookups go through Find and answer with an empty
 * value when a member is absent or of another type, so callers can read optional members without
 * checking first. JsonQuote stands apart from the reader and shares no state with it.
 */
#include "Platform/GameService/GameServiceJson.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gameservice
{
    namespace
    {
        // Bounds the recursion of ReadValue, and so the stack that a deeply nested text can use.
        // The document's own value is at depth 0 and a value at depth 65 is refused.
        constexpr int kJsonMaxDepth = 64;

        // Holds two pointers into the caller's buffer, which must outlive the reader. The buffer
        // needs no terminating zero, so every read of *m_At has to be preceded by a check against
        // m_End.
        class JsonReader
        {
        public:
            JsonReader(const char* data, size_t size) : m_At(data), m_End(data + size) {}

            bool ReadDocument(JsonValue& value)
            {
                SkipSpace();
                if (!ReadValue(value, 0))
                    return false;
                SkipSpace();
                // Anything left after the value fails the document: "1 2" reads the 1, then stops
                // at the 2 and is refused.
                return m_At == m_End;
            }

        private:
            void SkipSpace()
            {
                while (m_At < m_End && (*m_At == ' ' || *m_At == '\t' || *m_At == '\n' || *m_At == '\r'))
                    ++m_At;
            }
            bool Literal(const char* word)
            {
                const size_t n = std::strlen(word);
                // The length is compared first so that memcmp can't run past the end of the
                // buffer. The cursor moves only on a match.
                if (size_t(m_End - m_At) < n || std::memcmp(m_At, word, n) != 0)
                    return false;
                m_At += n;
                return true;
            }
            // Appends a code point as one to four UTF-8 bytes: the lead byte carries the top bits
            // and each following byte six more. 0xe9 gives c3 a9, and 0x20ac gives e2 82 ac. The
            // caller has already ruled out lone surrogates.
            static void PutUtf8(std::string& out, uint32_t code)
            {
                if (code < 0x80)
                    out += char(code);
                else if (code < 0x800)
                {
                    out += char(0xc0 | (code >> 6));
                    out += char(0x80 | (code & 0x3f));
                }
                else if (code < 0x10000)
                {
                    out += char(0xe0 | (code >> 12));
                    out += char(0x80 | ((code >> 6) & 0x3f));
                    out += char(0x80 | (code & 0x3f));
                }
                else
                {
                    out += char(0xf0 | (code >> 18));
                    out += char(0x80 | ((code >> 12) & 0x3f));
                    out += char(0x80 | ((code >> 6) & 0x3f));
                    out += char(0x80 | (code & 0x3f));
                }
            }
            // Reads exactly four hex digits of either case, most significant first, shifting the
            // earlier ones up by four bits each time. On a bad digit the cursor has already moved,
            // which is harmless because the parse then fails.
            bool Hex4(uint32_t& code)
            {
                if (m_End - m_At < 4)
                    return false;
                code = 0;
                for (int i = 0; i < 4; ++i)
                {
                    const char c = *m_At++;
                    code <<= 4;
                    if (c >= '0' && c <= '9')
                        code |= uint32_t(c - '0');
                    else if (c >= 'a' && c <= 'f')
                        code |= uint32_t(c - 'a' + 10);
                    else if (c >= 'A' && c <= 'F')
                        code |= uint32_t(c - 'A' + 10);
                    else
                        return false;
                }
                return true;
            }
            // Appends the unescaped text to out, so out must come in empty. Bytes from 0x80 up are
            // copied as they stand; a raw control character, an unknown escape or a missing
            // closing quote fails.
            bool ReadString(std::string& out)
            {
                if (m_At >= m_End || *m_At != '"')
                    return false;
                ++m_At;
                while (m_At < m_End)
                {
                    const char c = *m_At++;
                    if (c == '"')
                        return true;
                    if (static_cast<unsigned char>(c) < 0x20)
                        return false;
                    if (c != '\\')
                    {
                        out += c;
                        continue;
                    }
                    if (m_At >= m_End)
                        return false;
                    const char e = *m_At++;
                    switch (e)
                    {
                        case '"': out += '"'; break;
                        case '\\': out += '\\'; break;
                        case '/': out += '/'; break;
                        case 'b': out += '\b'; break;
                        case 'f': out += '\f'; break;
                        case 'n': out += '\n'; break;
                        case 'r': out += '\r'; break;
                        case 't': out += '\t'; break;
                        case 'u':
                        {
                            uint32_t code;
                            if (!Hex4(code))
                                return false;
                            if (code >= 0xd800 && code < 0xdc00)
                            {
                                uint32_t low;
                                if (!Literal("\\u") || !Hex4(low) || low < 0xdc00 || low >= 0xe000)
                                    return false;
                                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                            }
                            else if (code >= 0xdc00 && code < 0xe000)
                                return false;
                            PutUtf8(out, code);
                            break;
                        }
                        default: return false;
                    }
                }
                return false;
            }
            bool ReadNumber(JsonValue& value)
            {
                const char* start = m_At;
                bool plain = true;
                if (m_At < m_End && *m_At == '-')
                    ++m_At;
                // Requiring a digit here keeps out forms that strtod would take, such as "inf",
                // "nan" or ".5". It also refuses any stray character, since ReadValue sends
                // everything it doesn't recognise here.
                if (m_At >= m_End || *m_At < '0' || *m_At > '9')
                    return false;
                // Gathers every character that could belong to a number without checking their
                // order; strtod judges that afterwards.
                while (m_At < m_End && ((*m_At >= '0' && *m_At <= '9') || *m_At == '.' || *m_At == 'e' || *m_At == 'E' || *m_At == '+' || *m_At == '-'))
                {
                    if (*m_At == '.' || *m_At == 'e' || *m_At == 'E')
                        plain = false;
                    ++m_At;
                }
                // strtod and strtoll need a terminated string, which the buffer doesn't promise,
                // hence the copy.
                const std::string digits(start, m_At);
                char* end = nullptr;
                value.type = JsonValue::kNumber;
                value.number = std::strtod(digits.c_str(), &end);
                // strtod has to use up the whole run: "1-2" is gathered as one run, but strtod
                // stops after the 1, so it is refused.
                if (end != digits.c_str() + digits.size())
                    return false;
                // A double holds integers exactly only up to 2^53, so 9007199254740993 would come
                // back as 9007199254740992. The second conversion keeps the exact value.
                if (plain)
                {
                    // strtoll reports overflow only through errno and never clears it, so an old
                    // error would otherwise make a good number look too large.
                    errno = 0;
                    const long long integer = std::strtoll(digits.c_str(), &end, 10);
                    value.integral = errno == 0 && end == digits.c_str() + digits.size();
                    value.integer = value.integral ? int64_t(integer) : 0;
                }
                return true;
            }
            // Chooses the kind of value by its first character and fills only the fields of that
            // kind. The value must therefore come in freshly constructed: null sets nothing at
            // all, and false leaves boolean at its default.
            bool ReadValue(JsonValue& value, int depth)
            {
                if (depth > kJsonMaxDepth || m_At >= m_End)
                    return false;
                switch (*m_At)
                {
                    case 'n': return Literal("null");
                    case 't':
                        value.type = JsonValue::kBool;
                        value.boolean = true;
                        return Literal("true");
                    case 'f':
                        value.type = JsonValue::kBool;
                        return Literal("false");
                    case '"': value.type = JsonValue::kString; return ReadString(value.text);
                    case '[':
                    {
                        value.type = JsonValue::kArray;
                        ++m_At;
                        SkipSpace();
                        if (m_At < m_End && *m_At == ']')
                        {
                            ++m_At;
                            return true;
                        }
                        for (;;)
                        {
                            // The element is built in place and filled through back(). The
                            // reference stays good during the recursion, because nested reads grow
                            // only the element's own vectors.
                            value.items.emplace_back();
                            SkipSpace();
                            if (!ReadValue(value.items.back(), depth + 1))
                                return false;
                            SkipSpace();
                            if (m_At < m_End && *m_At == ',')
                            {
                                // After a comma another element must follow: for "[1,]" the next
                                // ReadValue meets the ']' and fails.
                                ++m_At;
                                continue;
                            }
                            if (m_At < m_End && *m_At == ']')
                            {
                                ++m_At;
                                return true;
                            }
                            return false;
                        }
                    }
                    case '{':
                    {
                        value.type = JsonValue::kObject;
                        ++m_At;
                        SkipSpace();
                        if (m_At < m_End && *m_At == '}')
                        {
                            ++m_At;
                            return true;
                        }
                        for (;;)
                        {
                            SkipSpace();
                            std::string name;
                            if (!ReadString(name))
                                return false;
                            SkipSpace();
                            if (m_At >= m_End || *m_At != ':')
                                return false;
                            ++m_At;
                            SkipSpace();
                            // The name and its value are pushed together so that names and values
                            // stay the same length, which Find relies on when it uses one index
                            // for both.
                            value.names.push_back(std::move(name));
                            value.values.emplace_back();
                            if (!ReadValue(value.values.back(), depth + 1))
                                return false;
                            SkipSpace();
                            if (m_At < m_End && *m_At == ',')
                            {
                                ++m_At;
                                continue;
                            }
                            if (m_At < m_End && *m_At == '}')
                            {
                                ++m_At;
                                return true;
                            }
                            return false;
                        }
                    }
                    default: return ReadNumber(value);
                }
            }

            const char* m_At;
            const char* m_End;
        };
    }

    // Searches in order, so the first of two members with the same name wins. The pointer refers
    // into this value's own vector and is good only while that vector is unchanged.
    const JsonValue* JsonValue::Find(const char* name) const
    {
        if (type != kObject)
            return nullptr;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return &values[i];
        return nullptr;
    }
    std::string JsonValue::String(const char* name) const
    {
        const JsonValue* member = Find(name);
        return member != nullptr && member->type == kString ? member->text : std::string();
    }
    double JsonValue::Number(const char* name) const
    {
        const JsonValue* member = Find(name);
        return member != nullptr && member->type == kNumber ? member->number : 0.0;
    }
    // Prefers the exact integer and falls back on the double for the rest: 2.7 gives 2, and
    // 9223372036854775808, one too large for strtoll, gives INT64_MAX.
    int64_t JsonValue::Integer(const char* name) const
    {
        const JsonValue* member = Find(name);
        if (member == nullptr || member->type != kNumber)
            return 0;
        if (member->integral)
            return member->integer;
        // A number past what 64 bits hold reads as the nearest end of the range (a NaN as 0): the
        // conversion of such a double is undefined.
        const double number = member->number;
        if (number != number)
            return 0;
        // This is 2^63, one more than INT64_MAX, which a double can't represent. Using >= catches
        // 2^63 itself, the first value that no longer fits.
        if (number >= 9223372036854775808.0)
            return INT64_MAX;
        if (number <= -9223372036854775808.0)
            return INT64_MIN;
        return int64_t(number);
    }
    bool JsonValue::Bool(const char* name) const
    {
        const JsonValue* member = Find(name);
        return member != nullptr && member->type == kBool && member->boolean;
    }
    const std::vector<JsonValue>* JsonValue::Array(const char* name) const
    {
        const JsonValue* member = Find(name);
        return member != nullptr && member->type == kArray ? &member->items : nullptr;
    }

    bool ParseJson(const char* data, size_t size, JsonValue& value)
    {
        // Clears what an earlier parse left, since the reader appends to the vectors and sets only
        // the fields it needs. After a failure the value may hold the part read so far, so it
        // should be used only when the result is true.
        value = JsonValue();
        if (data == nullptr)
            return false;
        JsonReader reader(data, size);
        return reader.ReadDocument(value);
    }

    std::string JsonQuote(const std::string& text)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string out = "\"";
        // Taken as unsigned so that UTF-8 bytes from 0x80 up don't turn negative, pass the c <
        // 0x20 test and index outside kHex. They are copied unchanged.
        for (unsigned char c : text)
        {
            switch (c)
            {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20)
                    {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    }
                    else
                        out += char(c);
            }
        }
        return out + "\"";
    }
}
