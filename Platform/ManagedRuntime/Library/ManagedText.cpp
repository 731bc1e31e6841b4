// System.String's operations, the primitives' parsing and formatting (always the invariant
// culture: "." as the decimal point, "," as the group separator), composite formatting with {n}
// placeholders, and System.Text.StringBuilder.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace managed
{
    namespace text
    {
        using Text16 = std::u16string;

        // The size is narrowed to int32_t because managed string lengths are 32-bit, so the text
        // must fit in that range. The managed string is built from the UTF-16 units as they stand,
        // without transcoding.
        String* NewString(const Text16& text) { return StringNewUtf16(text.data(), int32_t(text.size())); }
        // Each char becomes one UTF-16 unit, so the input must be plain ASCII; a multi-byte UTF-8
        // sequence would come out as several unrelated characters.
        Text16 Widen(const std::string& ascii) { return Text16(ascii.begin(), ascii.end()); }
        // A null string gives empty text, and concatenation, Join and the Append methods rely on
        // this to treat null as nothing. The result is a native copy, so callers may edit it
        // without touching the managed string.
        Text16 ToText(String* string) { return string ? Text16(string->Chars(), size_t(string->m_Length)) : Text16(); }

        // Narrow ASCII view of a string for parsing; false when it holds a character past ASCII.
        bool Narrow(String* string, std::string& out)
        {
            // Clearing first lets a caller reuse a buffer. When the method returns false, out
            // still holds the characters before the offending one, so it must not be used. The
            // string itself must not be null.
            out.clear();
            for (int32_t i = 0; i < string->m_Length; ++i)
            {
                const char16_t c = string->Chars()[i];
                if (c > 0x7f)
                    return false;
                out.push_back(char(c));
            }
            return true;
        }

        // Split without separators and Trim share this test on single UTF-16 units. The range 0x09
        // to 0x0d covers tab, line feed, vertical tab, form feed and carriage return. Number
        // parsing trims in Trimmed with a narrower, ASCII-only set.
        bool IsWhite(char16_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0xa0 || c == 0x2028 || c == 0x2029 || c == 0x3000 || c == 0x85; }

        // Shared by number formatting, composite formatting and parsing, so a bad specifier, a bad
        // placeholder and a bad number all reach managed code as the same FormatException text.
        [[noreturn]] void RaiseFormat() { RaiseByName("System", "FormatException", "Input string was not in a correct format."); }
        [[noreturn]] void RaiseOverflow(const char* message) { RaiseByName("System", "OverflowException", message); }
        // The exception is built by hand, not through RaiseByName, so that the parameter name can
        // be stored before it is raised. The cast relies on ArgumentOutOfRangeException starting
        // with the layout of ArgumentException.
        [[noreturn]] void RaiseRange(const char* parameter, const char* message)
        {
            Object* exception = ExceptionNewByName(GetCoreImage(), "System", "ArgumentOutOfRangeException", message);
            static_cast<ArgumentException*>(exception)->m_ParamName = StringNew(parameter);
            RaiseException(exception);
        }

        // ---- Number formatting ----

        // A format specifier: letter and precision ("F2" → 'F', 2); empty → 'G', -1.
        struct Specifier
        {
            // The letter keeps the case it was written in, because 'X' and 'x' give different hex
            // digits. Code that doesn't care about case folds it first.
            char letter = 'G';
            // A precision of -1 means none was given, which differs from 0: "F" prints two
            // decimals, while "F0" prints none.
            int precision = -1;
        };

        // Turns text such as "N2" into a letter and a precision, and raises a FormatException for
        // an unknown letter or a precision that isn't all digits. Whether the letter suits the
        // value's type is decided later, so "D2" passes here and is then refused for a double.
        Specifier ParseSpecifier(const std::string& format)
        {
            Specifier specifier;
            if (format.empty())
                return specifier;
            specifier.letter = format[0];
            if (format.size() > 1)
            {
                int precision = 0;
                for (size_t i = 1; i < format.size(); ++i)
                {
                    if (format[i] < '0' || format[i] > '9' || precision > 99)
                        RaiseFormat();
                    precision = precision * 10 + (format[i] - '0');
                }
                specifier.precision = precision;
            }
            // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, 'f' (0x66) into
            // 'F' (0x46), so one list of capitals covers both cases.
            const char upper = char(specifier.letter & ~0x20);
            if (upper != 'G' && upper != 'D' && upper != 'X' && upper != 'F' && upper != 'N' && upper != 'R' && upper != 'E' && upper != 'P')
                RaiseFormat();
            return specifier;
        }

        // Inserts the group commas into number text that is already formatted. A leading minus is
        // copied first so it isn't counted as a digit, and everything from the decimal point on is
        // copied unchanged.
        std::string Group(const std::string& digits)
        {
            std::string grouped;
            const size_t start = (digits[0] == '-') ? 1 : 0;
            const size_t dot = digits.find('.');
            const size_t integerEnd = dot == std::string::npos ? digits.size() : dot;
            grouped.append(digits, 0, start);
            for (size_t i = start; i < integerEnd; ++i)
            {
                grouped.push_back(digits[i]);
                // Counts the integer digits still to come; a comma goes in wherever that count is
                // a nonzero multiple of three. For "-1234567.5" six digits are left after the 1
                // and three after the 4, giving "-1,234,567.5". Testing left for zero prevents a
                // comma before the point or at the end.
                const size_t left = integerEnd - i - 1;
                if (left && left % 3 == 0)
                    grouped.push_back(',');
            }
            grouped.append(digits, integerEnd, std::string::npos);
            return grouped;
        }

        // Rounds to a fixed number of decimals. The formats F, N and P all pass through here, so
        // the sign rule below holds for each of them.
        std::string FormatFixed(double value, int precision)
        {
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
            std::string text = buffer;
            // A small negative value can round to nothing: -0.004 with two decimals prints as
            // "-0.00". If no character other than minus, zero and point is found, the sign is
            // dropped, leaving "0.00".
            if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
                text.erase(0, 1);  // no negative zero in fixed output
            return text;
        }

        // The shortest text that reads back as the same value: plain digits for decimal exponents
        // from -4 to 14, else "1.5E+20" / "1E-05".
        template <class F>
        std::string FormatShortest(F value)
        {
            // NaN and the infinities are handled before the exponent logic, since their text holds
            // no 'e' to search for. FormatFloat also sends them here whatever the specifier, so
            // "F2" of NaN is still "NaN".
            if (std::isnan(value))
                return "NaN";
            if (std::isinf(value))
                return value < 0 ? "-Infinity" : "Infinity";
            char buffer[64];
            // Without a precision argument, to_chars yields the fewest digits that read back as
            // the same value of type F. A float is therefore formatted as a float: 0.1f gives
            // "0.1", not the longer digits of its double equivalent.
            auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
            std::string text(buffer, scientific.ptr);
            const size_t e = text.find('e');
            const int exponent = std::atoi(text.c_str() + e + 1);
            // The exponent decides the notation: 0.0001 has -4 and prints in plain digits, 0.00001
            // has -5 and becomes "1E-05", and 1e15 becomes "1E+15". The limits also bound the
            // length of the fixed text, so that it fits the 64-byte buffer; a value such as 1e300
            // would need 301 digits.
            if (exponent >= -4 && exponent < 15)
            {
                auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
                return std::string(buffer, fixed.ptr);
            }
            std::string mantissa = text.substr(0, e);
            char exponentText[16];
            // Rebuilds the exponent with a capital E, an explicit sign and at least two digits.
            // For 1.5e20 the mantissa "1.5" is joined with "E+20".
            std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
            return mantissa + exponentText;
        }

        // Applies a specifier to a float or double. D and X, which ParseSpecifier lets through,
        // have no case here and end in the default branch with a FormatException.
        template <class F>
        std::string FormatFloat(F value, const Specifier& specifier)
        {
            const char upper = char(specifier.letter & ~0x20);
            if (std::isnan(value) || std::isinf(value))
                return FormatShortest(value);
            switch (upper)
            {
            case 'F': return FormatFixed(double(value), specifier.precision < 0 ? 2 : specifier.precision);
            case 'N': return Group(FormatFixed(double(value), specifier.precision < 0 ? 2 : specifier.precision));
            // The value is scaled before it is rounded, so the precision counts decimals of the
            // percentage: 0.1234 with the default of two prints as "12.34 %".
            case 'P': return Group(FormatFixed(double(value) * 100.0, specifier.precision < 0 ? 2 : specifier.precision)) + " %";
            case 'E':
            {
                char buffer[512];
                std::snprintf(buffer, sizeof buffer, "%.*E", specifier.precision < 0 ? 6 : specifier.precision, double(value));
                std::string text = buffer;  // "1.5E+01": the invariant culture pads the exponent to three digits
                const size_t e = text.find('E');
                // Skips the E and the sign, leaving the exponent digits alone. printf writes at
                // least two, so "1.500000E+01" has "01" here and is padded to "001", giving
                // "1.500000E+001".
                std::string digits = text.substr(e + 2);
                while (digits.size() < 3)
                    digits.insert(0, "0");
                return text.substr(0, e + 2) + digits;
            }
            case 'G':
                // With a precision, G counts significant digits and lets printf choose the
                // notation: G3 of 1234.5 gives "1.23E+03". G0 and a plain G both fall to the
                // shortest round-trip text.
                if (specifier.precision > 0)
                {
                    char buffer[512];
                    std::snprintf(buffer, sizeof buffer, "%.*G", specifier.precision, double(value));
                    return buffer;
                }
                return FormatShortest(value);
            case 'R': return FormatShortest(value);
            default: RaiseFormat();
            }
        }

        // Integers handle X, D and the plain forms themselves and hand F, N, E and P to the
        // floating-point path. G and R print plain digits, and a precision given with them has no
        // effect.
        template <class I>
        std::string FormatInteger(I value, const Specifier& specifier)
        {
            const char upper = char(specifier.letter & ~0x20);
            if (upper == 'X')
            {
                using U = std::make_unsigned_t<I>;
                // The unsigned type has the same width as the source, so a negative number shows
                // its two's complement at that width: -1 as an int16_t gives "ffff", not sixteen
                // digits.
                char buffer[32];
                auto end = std::to_chars(buffer, buffer + sizeof buffer, U(value), 16);
                std::string text(buffer, end.ptr);
                if (specifier.letter == 'X')
                    for (char& c : text)
                        c = char(std::toupper(static_cast<unsigned char>(c)));
                // Precision is a minimum width for hex and never cuts digits off: 255 with X4
                // gives "00FF", while 4096 with X2 stays "1000".
                while (int(text.size()) < specifier.precision)
                    text.insert(0, "0");
                return text;
            }
            // The defaults are filled in here, six digits for E and two for the rest, so
            // FormatFloat receives an explicit precision.
            if (upper == 'F' || upper == 'N' || upper == 'E' || upper == 'P')
                return FormatFloat(double(value), Specifier{specifier.letter, specifier.precision < 0 ? (upper == 'E' ? 6 : 2) : specifier.precision});
            char buffer[32];
            auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
            std::string text(buffer, end.ptr);
            if (upper == 'D')
            {
                // Zeros go in after the minus sign, and the sign isn't counted in the width: -5
                // with D3 becomes "-005".
                const size_t sign = text[0] == '-' ? 1 : 0;
                while (int(text.size() - sign) < specifier.precision)
                    text.insert(sign, "0");
            }
            return text;
        }

        // Dispatches on the runtime class, so data must point at a raw value of exactly that
        // class, such as the payload of an unboxed object. The class comparison is what makes each
        // cast below valid.
        std::string FormatPrimitive(Class* klass, const void* data, const std::string& format)
        {
            CoreClasses& core = GetCoreClasses();
            // The specifier is parsed before the class is looked at, so a malformed format raises
            // even for a boolean, which otherwise ignores it.
            const Specifier specifier = ParseSpecifier(format);
            if (klass == core.boolean)
                return *static_cast<const bool*>(data) ? "True" : "False";
            if (klass == core.single)
                return FormatFloat(*static_cast<const float*>(data), specifier);
            if (klass == core.doubleClass)
                return FormatFloat(*static_cast<const double*>(data), specifier);
            if (klass == core.int32)
                return FormatInteger(*static_cast<const int32_t*>(data), specifier);
            if (klass == core.int64)
                return FormatInteger(*static_cast<const int64_t*>(data), specifier);
            if (klass == core.uint32)
                return FormatInteger(*static_cast<const uint32_t*>(data), specifier);
            if (klass == core.uint64)
                return FormatInteger(*static_cast<const uint64_t*>(data), specifier);
            if (klass == core.int16)
                return FormatInteger(*static_cast<const int16_t*>(data), specifier);
            if (klass == core.uint16)
                return FormatInteger(*static_cast<const uint16_t*>(data), specifier);
            if (klass == core.sbyte)
                return FormatInteger(*static_cast<const int8_t*>(data), specifier);
            if (klass == core.byte)
                return FormatInteger(*static_cast<const uint8_t*>(data), specifier);
            // A class that isn't listed above gives empty text rather than an exception. Char
            // never gets here from ObjectText, which deals with it first.
            return std::string();
        }

        // ---- ToString of any object ----

        int64_t EnumValue(Class* klass, const void* data)
        {
            // The size of the value class selects the read. Sign extension is harmless when
            // matching names, because the boxed value and the literal are both read this way: a
            // one-byte 0xFF becomes -1 on both sides.
            switch (ClassGetValueSize(klass))
            {
            case 1: return *static_cast<const int8_t*>(data);
            case 2: return *static_cast<const int16_t*>(data);
            case 4: return *static_cast<const int32_t*>(data);
            default: return *static_cast<const int64_t*>(data);
            }
        }

        // The common ToString used by composite formatting, ConcatObjects, StringBuilder and
        // ObjectToString. The order of the tests matters: built-in kinds are answered natively,
        // and only what is left goes to a managed call. The format has an effect on primitives
        // alone; strings, characters, enums and other objects ignore it.
        Text16 ObjectText(Object* object, const std::string& format)
        {
            if (!object)
                return Text16();
            Class* klass = object->m_Class;
            CoreClasses& core = GetCoreClasses();
            if (klass == core.string)
                return ToText(static_cast<String*>(object));
            if (klass == core.charClass)
                return Text16(1, *static_cast<char16_t*>(ObjectUnbox(object)));
            // IntPtr and UIntPtr are kept out because FormatPrimitive has no case for them and
            // would return empty text. They continue to the ToString lookup below.
            if (klass->primitive && ClassIsValueType(klass) && klass != core.intPtr && klass != core.uintPtr)
                return Widen(FormatPrimitive(klass, ObjectUnbox(object), format));
            if (ClassIsEnum(klass))
            {
                const int64_t value = EnumValue(klass, ObjectUnbox(object));
                // Only literal fields with a stored value are compared, which leaves out the field
                // that holds the enum's own value. If two names share a value, the first in field
                // order wins. A value that matches no name, such as a combination of flags, is
                // printed as its number.
                for (Field* field : klass->fields)
                    if ((field->flags & kFieldLiteral) && field->staticAddress && EnumValue(klass, field->staticAddress) == value)
                        return Widen(field->name);
                return Widen(std::to_string(value));
            }
            // A class of its own ToString: call it.
            Method* toString = ClassGetMethodFromName(klass, "ToString", 0);
            // If the method found belongs to System.Object, the class has no text of its own and
            // its full name is used below.
            if (toString && toString->klass != core.object)
            {
                // An instance method of a value type works on the raw value, so the box is opened
                // first; a reference type passes the object itself.
                void* target = ClassIsValueType(klass) ? ObjectUnbox(object) : static_cast<void*>(object);
                Object* result = RuntimeInvoke(toString, target, nullptr, nullptr);
                return ToText(static_cast<String*>(result));
            }
            char* name = ClassGetFullName(klass);
            Text16 text = Widen(name);
            // The name was allocated for this caller and must be released, which is possible here
            // because Widen has already copied it.
            FreeText(name);
            return text;
        }

        // ---- Composite formatting: "{index[,alignment][:format]}", "{{" and "}}" escaped ----

        Text16 Format(String* format, Object* const* args, int32_t count)
        {
            if (!format)
                RaiseArgumentNull("format");
            // Working on a native copy means that the managed ToString calls made for the
            // arguments can't disturb the text being scanned.
            const Text16 source = ToText(format);
            Text16 out;
            // One pass over the text. Each branch leaves i on the last character it used, because
            // the loop adds one: an escaped brace steps over its second half, and a placeholder
            // ends with i on its closing brace.
            for (size_t i = 0; i < source.size(); ++i)
            {
                const char16_t c = source[i];
                if (c == '}')
                {
                    if (i + 1 < source.size() && source[i + 1] == '}')
                    {
                        out.push_back('}');
                        ++i;
                        continue;
                    }
                    // A closing brace that is neither doubled nor the end of a placeholder is an
                    // error, so "a}b" raises while "a}}b" gives "a}b".
                    RaiseFormat();
                }
                if (c != '{')
                {
                    out.push_back(c);
                    continue;
                }
                if (i + 1 < source.size() && source[i + 1] == '{')
                {
                    out.push_back('{');
                    ++i;
                    continue;
                }
                ++i;
                // An index of -1 means that no digit has been read. "{}" and "{:F2}" keep that
                // value and are refused at the closing check.
                int64_t index = -1;
                // The first digit replaces the -1 and later ones shift the number left, so "12"
                // goes from -1 to 1 to 12. Reading stops once the value reaches a million, which
                // rules out overflow; a further digit then fails the check for the closing brace.
                while (i < source.size() && source[i] >= '0' && source[i] <= '9' && index < 1000000)
                    index = (index < 0 ? 0 : index * 10) + (source[i++] - '0');
                while (i < source.size() && source[i] == ' ')
                    ++i;
                int64_t alignment = 0;
                bool left = false;
                if (i < source.size() && source[i] == ',')
                {
                    ++i;
                    while (i < source.size() && source[i] == ' ')
                        ++i;
                    // A minus means left-aligned, with the padding on the right. For 42, "{0,5}"
                    // gives three spaces and then 42, and "{0,-5}" gives 42 and then three spaces.
                    if (i < source.size() && source[i] == '-')
                    {
                        left = true;
                        ++i;
                    }
                    bool digits = false;
                    while (i < source.size() && source[i] >= '0' && source[i] <= '9' && alignment < 1000000)
                    {
                        alignment = alignment * 10 + (source[i++] - '0');
                        digits = true;
                    }
                    // A comma must be followed by a number, so "{0,}" and "{0,-}" raise.
                    if (!digits)
                        RaiseFormat();
                    while (i < source.size() && source[i] == ' ')
                        ++i;
                }
                std::string itemFormat;
                // The item format runs up to the first closing brace, so it can't contain one, not
                // even doubled. An empty format, as in "{0:}", behaves like none at all.
                if (i < source.size() && source[i] == ':')
                    for (++i; i < source.size() && source[i] != '}'; ++i)
                    {
                        // An opening brace inside the format is refused, and so is a character
                        // past ASCII, because the format is handed on as narrow text.
                        if (source[i] == '{' || source[i] > 0x7f)
                            RaiseFormat();
                        itemFormat.push_back(char(source[i]));
                    }
                // One check covers an unfinished placeholder, stray characters before the closing
                // brace and a missing index. The position is tested first so that source[i] isn't
                // read past the end.
                if (i >= source.size() || source[i] != '}' || index < 0)
                    RaiseFormat();
                // Must come before args is indexed. It also covers a null args pointer passed with
                // a count of zero, since any index is then out of range.
                if (index >= count)
                    RaiseByName("System", "FormatException",
                                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
                Text16 item = ObjectText(args[index], itemFormat);
                // Alignment is a minimum width, so longer text is kept whole. The comparison also
                // ensures that the subtraction below can't wrap around to a huge padding.
                if (int64_t(item.size()) < alignment)
                {
                    const Text16 padding(size_t(alignment) - item.size(), u' ');
                    item = left ? item + padding : padding + item;
                }
                out += item;
            }
            return out;
        }

        // ---- Parsing ----

        std::string Trimmed(String* text, const char* parameter)
        {
            if (!text)
                RaiseArgumentNull(parameter);
            std::string narrow;
            // Text with a character past ASCII is replaced by a single control character, not by
            // an empty string, so that the parsers below refuse it in the ordinary way and need no
            // extra error path.
            if (!Narrow(text, narrow))
                return std::string(1, '\x01');  // a character no number accepts
            const size_t begin = narrow.find_first_not_of(" \t\n\v\f\r");
            if (begin == std::string::npos)
                return std::string();
            const size_t end = narrow.find_last_not_of(" \t\n\v\f\r");
            return narrow.substr(begin, end - begin + 1);
        }

        // Keeps malformed text apart from well-formed numbers that don't fit, because Parse raises
        // a different exception for each. TryParse treats both as failure.
        enum class ParseResult { Ok, Format, Overflow };

        // Takes an optional sign followed by decimal digits and nothing else: no group separators,
        // point or exponent. The text must already be trimmed, and value is written only on
        // success.
        template <class I>
        ParseResult ParseInteger(const std::string& text, I& value)
        {
            if (text.empty())
                return ParseResult::Format;
            const char* begin = text.data();
            const char* end = begin + text.size();
            bool negative = false;
            if (*begin == '+' || *begin == '-')
            {
                negative = *begin == '-';
                ++begin;
            }
            if (begin == end)
                return ParseResult::Format;
            // All characters are checked up front because from_chars stops at the first non-digit
            // and would report success for "12a". The check also means that text which is both
            // malformed and too long counts as a format error, not an overflow.
            for (const char* p = begin; p < end; ++p)
                if (*p < '0' || *p > '9')
                    return ParseResult::Format;
            // Digits as unsigned magnitude, then the sign.
            unsigned long long magnitude = 0;
            auto parsed = std::from_chars(begin, end, magnitude);
            if (parsed.ec == std::errc::result_out_of_range)
                return ParseResult::Overflow;
            if (negative)
            {
                // An unsigned type accepts "-0" as zero and reports any other negative number as
                // an overflow, not as bad text.
                if constexpr (std::is_unsigned_v<I>)
                    return magnitude == 0 ? (value = 0, ParseResult::Ok) : ParseResult::Overflow;
                else
                {
                    // The negative side reaches one further than the positive side: for int8_t the
                    // limit is 127 + 1, so "-128" fits and "-129" overflows.
                    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<I>::max()) + 1ull)
                        return ParseResult::Overflow;
                    // Subtracting one before negating and once more after it avoids forming +2^63,
                    // which long long can't hold. For "-128" that is -(127) - 1 = -128. For "-0"
                    // the magnitude wraps to all ones, which converts to -1, and -(-1) - 1 gives
                    // 0.
                    value = I(-static_cast<long long>(magnitude - 1) - 1);
                    return ParseResult::Ok;
                }
            }
            if (magnitude > static_cast<unsigned long long>(std::numeric_limits<I>::max()))
                return ParseResult::Overflow;
            value = I(magnitude);
            return ParseResult::Ok;
        }

        // Copies the accepted characters into a cleaned text and lets from_chars convert that.
        // Group separators and a leading plus have to go because from_chars accepts neither, so
        // "+1,234.5" is converted as "1234.5". The special names are matched exactly, including
        // their case.
        template <class F>
        ParseResult ParseFloat(const std::string& input, F& value)
        {
            if (input == "NaN")
                return value = std::numeric_limits<F>::quiet_NaN(), ParseResult::Ok;
            if (input == "Infinity" || input == "+Infinity" || input == "\xe2\x88\x9e")
                return value = std::numeric_limits<F>::infinity(), ParseResult::Ok;
            if (input == "-Infinity")
                return value = -std::numeric_limits<F>::infinity(), ParseResult::Ok;
            // Sign, digits with group separators, point, digits, exponent.
            std::string text;
            size_t i = 0;
            if (i < input.size() && (input[i] == '+' || input[i] == '-'))
            {
                if (input[i] == '-')
                    text.push_back('-');
                ++i;
            }
            bool digits = false;
            // A comma is skipped once a digit has been seen, wherever it stands: "1,234" and
            // "12,34" both read as 1234, while ",5" is refused. Commas after the point aren't
            // accepted.
            for (; i < input.size() && ((input[i] >= '0' && input[i] <= '9') || (input[i] == ',' && digits)); ++i)
                if (input[i] != ',')
                {
                    text.push_back(input[i]);
                    digits = true;
                }
            if (i < input.size() && input[i] == '.')
            {
                text.push_back('.');
                for (++i; i < input.size() && input[i] >= '0' && input[i] <= '9'; ++i)
                {
                    text.push_back(input[i]);
                    digits = true;
                }
            }
            // At least one digit is needed on either side of the point, so ".5" and "5." pass,
            // while "." and a bare sign fail.
            if (!digits)
                return ParseResult::Format;
            if (i < input.size() && (input[i] == 'e' || input[i] == 'E'))
            {
                text.push_back('e');
                ++i;
                if (i < input.size() && (input[i] == '+' || input[i] == '-'))
                    text.push_back(input[i++]);
                bool exponentDigits = false;
                for (; i < input.size() && input[i] >= '0' && input[i] <= '9'; ++i)
                {
                    text.push_back(input[i]);
                    exponentDigits = true;
                }
                // An exponent mark needs digits after it. from_chars would instead stop before the
                // e and quietly read "1e" as 1.
                if (!exponentDigits)
                    return ParseResult::Format;
            }
            // Anything left over, such as a second point or a trailing letter, makes the whole
            // text invalid.
            if (i != input.size())
                return ParseResult::Format;
            auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars leaves value unchanged when the number is out of range, so the text is
            // read a second time with strtod to get a usable result. Floating-point parsing
            // therefore never reports an overflow.
            if (parsed.ec == std::errc::result_out_of_range)
            {
                // Too large reads as infinity, too small as zero, as the managed parsers do.
                const double magnitude = std::strtod(text.c_str(), nullptr);
                value = F(magnitude);
                return ParseResult::Ok;
            }
            return parsed.ec == std::errc() ? ParseResult::Ok : ParseResult::Format;
        }

        // Chooses the parser at compile time, so a branch that wouldn't compile for P is left out.
        // Neither success nor failure raises from here; the two callers turn the result into an
        // exception or a false.
        template <class P>
        ParseResult ParseValue(String* text, P& value)
        {
            // Null counts as bad text so that TryParse can return false for it. Parse tests for
            // null beforehand, because it has to raise ArgumentNullException instead.
            if (!text)
                return ParseResult::Format;
            const std::string trimmed = Trimmed(text, "s");
            if constexpr (std::is_same_v<P, bool>)
            {
                // Booleans are matched without regard to case after trimming, so " TRUE " is
                // accepted, but "1" and "yes" are not.
                std::string lower = trimmed;
                for (char& c : lower)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                if (lower == "true")
                    return value = true, ParseResult::Ok;
                if (lower == "false")
                    return value = false, ParseResult::Ok;
                return ParseResult::Format;
            }
            else if constexpr (std::is_floating_point_v<P>)
                return ParseFloat(trimmed, value);
            else
                return ParseInteger(trimmed, value);
        }

        template <class P>
        P Parse(String* text)
        {
            if (!text)
                RaiseArgumentNull("s");
            P value{};
            // The raising helpers don't return, so the cases can't fall through into one another.
            switch (ParseValue(text, value))
            {
            case ParseResult::Ok: return value;
            case ParseResult::Overflow: RaiseOverflow("Value was either too large or too small for the type.");
            default:
                if constexpr (std::is_same_v<P, bool>)
                    RaiseByName("System", "FormatException", "String was not recognized as a valid Boolean.");
                RaiseFormat();
            }
        }

        template <class P>
        bool TryParse(String* text, P& value)
        {
            // The output is reset first, so the caller finds zero or false after a failure rather
            // than an old value. Parsing goes into a local and is copied over only on success.
            value = P{};
            P parsed{};
            if (ParseValue(text, parsed) != ParseResult::Ok)
                return false;
            value = parsed;
            return true;
        }

        // An empty format means G without precision: the shortest round-trip text for floating
        // point and plain digits for integers.
        template <class P>
        String* PrimitiveToString(P* self)
        {
            return StringNew(FormatPrimitive(ClassOf<P>(), self, std::string()).c_str());
        }

        template <class P>
        String* PrimitiveToStringFormat(P* self, String* format)
        {
            std::string narrow;
            // A null format is allowed and leaves the narrow text empty, which gives the same
            // result as calling ToString without a format. A character past ASCII can't be part of
            // a specifier and raises.
            if (format && !Narrow(format, narrow))
                RaiseFormat();
            return StringNew(FormatPrimitive(ClassOf<P>(), self, narrow).c_str());
        }

        template <class P>
        bool PrimitiveEquals(P* self, Object* other)
        {
            // The class must match exactly, so an Int32 holding 5 isn't equal to an Int64 holding
            // 5. That test also has to come before the memcmp, because it guarantees that the box
            // holds at least sizeof(P) bytes.
            return other && other->m_Class == ClassOf<P>() && std::memcmp(self, ObjectUnbox(other), sizeof(P)) == 0;
        }

        template <class P>
        int32_t PrimitiveHashCode(P* self)
        {
            // The value is boxed so that the hash comes from the same routine used for objects.
            // Each call therefore allocates.
            Object* boxed = ValueBox(ClassOf<P>(), self);
            return LibraryObjectHashCode(boxed);
        }

        template <class P>
        int32_t PrimitiveCompareTo(P* self, P other)
        {
            if constexpr (std::is_floating_point_v<P>)
            {
                // NaN sorts below every number and equal to itself. Without these tests both
                // comparisons below would be false for NaN and the result would be 0, making it
                // equal to everything and breaking any sort.
                if (std::isnan(*self))
                    return std::isnan(other) ? 0 : -1;
                if (std::isnan(other))
                    return 1;
            }
            // Uses comparisons, not a subtraction, which could overflow for distant integers and
            // would wrap for unsigned ones.
            return *self < other ? -1 : (other < *self ? 1 : 0);
        }

        // Registers the same set of native functions on one primitive class, instantiated for its
        // C++ type. That type must have the size and layout of the class which ClassOf<P>()
        // returns, since the functions read the value directly through self.
        template <class P>
        void DeclarePrimitiveMembers(bool numeric)
        {
            ClassBuilder<P> builder(ClassOf<P>());
            builder.template InstanceMethod<&PrimitiveToString<P>>("ToString", kMethodPublic | kMethodVirtual);
            builder.template InstanceMethod<&PrimitiveEquals<P>>("Equals", kMethodPublic | kMethodVirtual);
            builder.template InstanceMethod<&PrimitiveHashCode<P>>("GetHashCode", kMethodPublic | kMethodVirtual);
            builder.template InstanceMethod<&PrimitiveCompareTo<P>>("CompareTo");
            builder.template Method<&Parse<P>>("Parse");
            builder.template Method<&TryParse<P>>("TryParse");
            // Boolean has no formatted ToString and no limits, so these members are left out at
            // compile time.
            if constexpr (!std::is_same_v<P, bool>)
            {
                builder.template InstanceMethod<&PrimitiveToStringFormat<P>>("ToString");
                builder.Constant("MaxValue", std::numeric_limits<P>::max());
                // lowest() is needed because min() of a floating-point type is the smallest
                // positive normal value, not the most negative one.
                builder.Constant("MinValue", std::numeric_limits<P>::lowest());
            }
            (void)numeric;
        }

        // ---- System.String ----

        String* AsString(void* target) { return static_cast<String*>(static_cast<Object*>(target)); }
        [[noreturn]] void RaiseNullString() { RaiseNullReference("Object reference not set to an instance of an object."); }

        int32_t Length(String* self) { return self->m_Length; }
        char16_t CharAt(String* self, int32_t index)
        {
            // Both ends are tested because the index is signed. The terminating position, m_Length
            // itself, is out of range.
            if (index < 0 || index >= self->m_Length)
                RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
            return self->Chars()[index];
        }
        String* Substring(String* self, int32_t start, int32_t length)
        {
            // A start equal to the length is allowed and gives an empty string. This check comes
            // first so that the subtraction in the next one can't go negative.
            if (start < 0 || start > self->m_Length)
                RaiseRange("startIndex", "startIndex cannot be larger than length of string.");
            // Written as a subtraction because start + length could overflow: with start 1 and
            // length 2147483647 the sum would turn negative and pass.
            if (length < 0 || length > self->m_Length - start)
                RaiseRange("length", "Index and length must refer to a location within the string.");
            return StringNewUtf16(self->Chars() + start, length);
        }
        String* SubstringFrom(String* self, int32_t start)
        {
            // Checked here as well as in Substring, because the subtraction below could overflow
            // for a start far below zero.
            if (start < 0 || start > self->m_Length)
                RaiseRange("startIndex", "startIndex cannot be larger than length of string.");
            return Substring(self, start, self->m_Length - start);
        }
        int32_t IndexOfText(String* self, String* value)
        {
            if (!value)
                RaiseArgumentNull("value");
            // Compares UTF-16 units one by one, with no culture or case rules. An empty value is
            // found at 0.
            const size_t found = ToText(self).find(ToText(value));
            return found == Text16::npos ? -1 : int32_t(found);
        }
        int32_t IndexOfTextFrom(String* self, String* value, int32_t start)
        {
            if (!value)
                RaiseArgumentNull("value");
            if (start < 0 || start > self->m_Length)
                RaiseRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
            // The search begins at start, but the result still counts from the beginning of the
            // string. A start equal to the length is valid and finds nothing except an empty
            // value.
            const size_t found = ToText(self).find(ToText(value), size_t(start));
            return found == Text16::npos ? -1 : int32_t(found);
        }
        int32_t IndexOfChar(String* self, char16_t value)
        {
            const size_t found = ToText(self).find(value);
            return found == Text16::npos ? -1 : int32_t(found);
        }
        int32_t LastIndexOfText(String* self, String* value)
        {
            if (!value)
                RaiseArgumentNull("value");
            const size_t found = ToText(self).rfind(ToText(value));
            return found == Text16::npos ? -1 : int32_t(found);
        }
        int32_t LastIndexOfChar(String* self, char16_t value)
        {
            const size_t found = ToText(self).rfind(value);
            return found == Text16::npos ? -1 : int32_t(found);
        }
        // A null value raises ArgumentNullException inside IndexOfText, and an empty value counts
        // as contained.
        bool Contains(String* self, String* value) { return IndexOfText(self, value) >= 0; }
        bool StartsWith(String* self, String* value)
        {
            if (!value)
                RaiseArgumentNull("value");
            // compare shortens the requested range to what the string holds, so a value longer
            // than self compares as unequal and isn't read past the end.
            return ToText(self).compare(0, size_t(value->m_Length), ToText(value)) == 0 && value->m_Length <= self->m_Length;
        }
        bool EndsWith(String* self, String* value)
        {
            if (!value)
                RaiseArgumentNull("value");
            // Must come before the comparison: a longer value would make the start position
            // negative, and as a size_t that is a huge offset, for which compare throws a C++
            // exception.
            if (value->m_Length > self->m_Length)
                return false;
            return ToText(self).compare(size_t(self->m_Length - value->m_Length), size_t(value->m_Length), ToText(value)) == 0;
        }
        // Split at any of the separators (none: white space); empty parts are kept.
        Array* Split(String* self, Array* separators)
        {
            const Text16 source = ToText(self);
            const size_t separatorCount = ArrayGetLengthOrZero(separators);
            const auto isSeparator = [&](char16_t c) {
                if (!separatorCount)
                    return IsWhite(c);
                for (size_t i = 0; i < separatorCount; ++i)
                    if (separators->Elements<char16_t>()[i] == c)
                        return true;
                return false;
            };
            // Starts with one part and adds another at each separator, so n separators give n + 1
            // parts. "a,,b" split at the comma yields "a", "" and "b", and an empty source yields
            // a single empty string.
            std::vector<Text16> parts(1);
            for (char16_t c : source)
            {
                if (isSeparator(c))
                    parts.emplace_back();
                else
                    parts.back().push_back(c);
            }
            Array* result = ArrayNew(GetCoreClasses().string, parts.size());
            for (size_t i = 0; i < parts.size(); ++i)
            {
                String* part = NewString(parts[i]);
                result->Elements<String*>()[i] = part;
            }
            return result;
        }
        String* ReplaceText(String* self, String* oldValue, String* newValue)
        {
            if (!oldValue)
                RaiseArgumentNull("oldValue");
            // An empty search text would be found at every position without moving forward, and
            // the loop below would never end.
            if (!oldValue->m_Length)
                RaiseException(ExceptionNewArgument("String cannot be of zero length.", "oldValue"));
            const Text16 from = ToText(oldValue);
            // A null replacement becomes empty text, so the matches are simply removed.
            const Text16 to = ToText(newValue);
            Text16 text = ToText(self);
            Text16 out;
            size_t position = 0;
            // Matches are taken from left to right without overlap, and inserted text isn't
            // searched again. Replacing "aa" with "b" in "aaa" finds the match at 0, continues at
            // 2 and gives "ba".
            for (size_t found; (found = text.find(from, position)) != Text16::npos; position = found + from.size())
                out.append(text, position, found - position).append(to);
            out.append(text, position, Text16::npos);
            return NewString(out);
        }
        String* ReplaceChar(String* self, char16_t oldChar, char16_t newChar)
        {
            Text16 text = ToText(self);
            for (char16_t& c : text)
                if (c == oldChar)
                    c = newChar;
            return NewString(text);
        }
        // Invariant case mapping: ASCII and Latin-1 letters.
        char16_t LowerChar(char16_t c)
        {
            // In both alphabets a capital lies 32 below its small letter, as with 0xDC and 0xFC.
            // 0xD7 is the multiplication sign in the middle of the Latin-1 capitals and has to
            // stay as it is.
            if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
                return char16_t(c + 32);
            return c;
        }
        char16_t UpperChar(char16_t c)
        {
            // The mirror of LowerChar, leaving out the division sign 0xF7. 0xFF isn't in the
            // range, because its capital lies outside Latin-1, and neither is 0xDF, the sharp s,
            // which has no single capital there.
            if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7))
                return char16_t(c - 32);
            return c;
        }
        String* ToLower(String* self)
        {
            Text16 text = ToText(self);
            for (char16_t& c : text)
                c = LowerChar(c);
            return NewString(text);
        }
        String* ToUpper(String* self)
        {
            Text16 text = ToText(self);
            for (char16_t& c : text)
                c = UpperChar(c);
            return NewString(text);
        }
        String* Trim(String* self)
        {
            int32_t begin = 0;
            int32_t end = self->m_Length;
            while (begin < end && IsWhite(self->Chars()[begin]))
                ++begin;
            // Testing end against begin stops the scan when the text is all white space; both then
            // meet at the end and the result is empty.
            while (end > begin && IsWhite(self->Chars()[end - 1]))
                --end;
            // When there is nothing to strip, the same object is returned, which avoids an
            // allocation and relies on strings not being changed after creation.
            return begin == 0 && end == self->m_Length ? self : StringNewUtf16(self->Chars() + begin, end - begin);
        }
        bool EqualsString(String* self, Object* other)
        {
            // The class test comes first, so an object of another type gives false before the
            // contents are compared.
            return other && other->m_Class == GetCoreClasses().string && LibraryObjectEquals(self, other);
        }
        bool EqualsStatic(String* a, String* b) { return LibraryObjectEquals(a, b); }
        bool OpEquality(String* a, String* b) { return LibraryObjectEquals(a, b); }
        bool OpInequality(String* a, String* b) { return !LibraryObjectEquals(a, b); }
        int32_t HashCode(String* self) { return LibraryObjectHashCode(self); }
        String* ToStringSelf(String* self) { return self; }
        bool IsNullOrEmpty(String* value) { return !value || value->m_Length == 0; }
        int32_t CompareOrdinal(String* a, String* b)
        {
            // Also covers two null strings, which count as equal. After it at most one side is
            // null, and null sorts before any string, even an empty one.
            if (a == b)
                return 0;
            if (!a)
                return -1;
            if (!b)
                return 1;
            const int32_t common = a->m_Length < b->m_Length ? a->m_Length : b->m_Length;
            for (int32_t i = 0; i < common; ++i)
                if (a->Chars()[i] != b->Chars()[i])
                    return int32_t(a->Chars()[i]) - int32_t(b->Chars()[i]);
            return a->m_Length - b->m_Length;
        }
        String* Concat2(String* a, String* b) { return NewString(ToText(a) + ToText(b)); }
        String* Concat3(String* a, String* b, String* c) { return NewString(ToText(a) + ToText(b) + ToText(c)); }
        String* Concat4(String* a, String* b, String* c, String* d) { return NewString(ToText(a) + ToText(b) + ToText(c) + ToText(d)); }
        // The objects are turned into text as in composite formatting, so null adds nothing and an
        // enum adds its name.
        String* ConcatObjects(Object* a, Object* b) { return NewString(ObjectText(a, {}) + ObjectText(b, {})); }
        // The address of the single parameter serves as an array of one element, which matches the
        // count passed with it.
        String* Format1(String* format, Object* a) { return NewString(Format(format, &a, 1)); }
        String* Format2(String* format, Object* a, Object* b)
        {
            Object* args[] = {a, b};
            return NewString(Format(format, args, 2));
        }
        String* Format3(String* format, Object* a, Object* b, Object* c)
        {
            Object* args[] = {a, b, c};
            return NewString(Format(format, args, 3));
        }
        String* FormatArray(String* format, Array* args)
        {
            // A null array raises here, whereas AppendFormat on a builder treats it as an empty
            // argument list.
            if (!args)
                RaiseArgumentNull("args");
            return NewString(Format(format, args->Elements<Object*>(), int32_t(args->Length())));
        }
        String* Join(String* separator, Array* values)
        {
            if (!values)
                RaiseArgumentNull("value");
            Text16 out;
            for (size_t i = 0; i < values->Length(); ++i)
            {
                // The separator goes before each element except the first. A null separator joins
                // directly, and a null element contributes nothing but still gets its separator.
                if (i)
                    out += ToText(separator);
                out += ToText(values->Elements<String*>()[i]);
            }
            return NewString(out);
        }

        // ---- System.Text.StringBuilder ----

        class StringBuilderObject : public Object
        {
        public:
            // The buffer is null until the first text is stored, and its array length is the
            // capacity. Units beyond m_Length are leftovers and must not be read as text.
            Array* m_Chars;  // Char[]
            // Number of UTF-16 units in use, kept between zero and the capacity. A null buffer
            // therefore goes with a length of zero.
            int32_t m_Length;
        };

        // Makes room for length units in total, not for that many more. The buffer may be
        // replaced, so a pointer into it must be fetched after this call.
        void Reserve(StringBuilderObject* self, int32_t length)
        {
            const int32_t capacity = self->m_Chars ? int32_t(self->m_Chars->Length()) : 0;
            if (length <= capacity)
                return;
            // Doubling keeps repeated appends cheap. From a capacity of 16, a need for 20 units
            // gives 32, while a need for 100 exceeds the doubled size and gives exactly 100.
            int32_t grown = capacity < 16 ? 16 : capacity * 2;
            if (grown < length)
                grown = length;
            Array* chars = ArrayNew(GetCoreClasses().charClass, size_t(grown));
            // A fresh builder has no buffer to copy from. Otherwise only the units in use are
            // carried over, and m_Length is left for the caller to change.
            if (self->m_Length)
                std::memcpy(chars->Data(), self->m_Chars->Data(), sizeof(char16_t) * size_t(self->m_Length));
            self->m_Chars = chars;
        }
        StringBuilderObject* AppendText(StringBuilderObject* self, const Text16& text)
        {
            // Has to run before the copy, since it may install a larger array. The text is native
            // memory, so replacing the buffer can't invalidate it, even when it was read from this
            // same builder.
            Reserve(self, self->m_Length + int32_t(text.size()));
            std::memcpy(self->m_Chars->Elements<char16_t>() + self->m_Length, text.data(), sizeof(char16_t) * text.size());
            self->m_Length += int32_t(text.size());
            // Returning the builder lets managed code chain its Append calls.
            return self;
        }
        Text16 BuilderText(StringBuilderObject* self)
        {
            // The length is tested first because an unused builder has no array to read from.
            return self->m_Length ? Text16(self->m_Chars->Elements<char16_t>(), size_t(self->m_Length)) : Text16();
        }
        // Writes nothing, so a new builder depends on its fields starting out as null and zero.
        void BuilderConstruct(StringBuilderObject*) {}
        void BuilderConstructText(StringBuilderObject* self, String* text) { AppendText(self, ToText(text)); }
        StringBuilderObject* AppendString(StringBuilderObject* self, String* text) { return AppendText(self, ToText(text)); }
        StringBuilderObject* AppendChar(StringBuilderObject* self, char16_t c) { return AppendText(self, Text16(1, c)); }
        StringBuilderObject* AppendInt(StringBuilderObject* self, int32_t value) { return AppendText(self, Widen(std::to_string(value))); }
        // Calls the float version directly, without widening to double, so the shortest digits are
        // those of a float and 0.1f is appended as "0.1".
        StringBuilderObject* AppendFloat(StringBuilderObject* self, float value) { return AppendText(self, Widen(FormatShortest(value))); }
        StringBuilderObject* AppendDouble(StringBuilderObject* self, double value) { return AppendText(self, Widen(FormatShortest(value))); }
        StringBuilderObject* AppendObject(StringBuilderObject* self, Object* value) { return AppendText(self, ObjectText(value, {})); }
        // The line ending is a single line feed on every platform, with no carriage return.
        StringBuilderObject* AppendLine(StringBuilderObject* self) { return AppendText(self, u"\n"); }
        StringBuilderObject* AppendLineText(StringBuilderObject* self, String* text) { return AppendText(self, ToText(text) + u"\n"); }
        StringBuilderObject* AppendFormat(StringBuilderObject* self, String* format, Array* args)
        {
            // A null array becomes an empty argument list, so text without placeholders still
            // works and any placeholder raises a FormatException.
            return AppendText(self, Format(format, args ? args->Elements<Object*>() : nullptr, int32_t(ArrayGetLengthOrZero(args))));
        }
        StringBuilderObject* AppendFormat1(StringBuilderObject* self, String* format, Object* a) { return AppendText(self, Format(format, &a, 1)); }
        StringBuilderObject* Insert(StringBuilderObject* self, int32_t index, String* text)
        {
            // An index equal to the length is allowed and inserts at the end.
            if (index < 0 || index > self->m_Length)
                RaiseRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
            Text16 all = BuilderText(self);
            all.insert(size_t(index), ToText(text));
            // The complete new text is already in all, so the length is reset and AppendText
            // writes from the start. The existing array is kept if it is large enough, and no old
            // units are copied if it isn't.
            self->m_Length = 0;
            return AppendText(self, all);
        }
        StringBuilderObject* Remove(StringBuilderObject* self, int32_t start, int32_t length)
        {
            // Comparing start with m_Length - length avoids the sum start + length, which could
            // overflow.
            if (start < 0 || length < 0 || start > self->m_Length - length)
                RaiseRange("length", "Index was out of range. Must be non-negative and less than the size of the collection.");
            char16_t* chars = self->m_Chars ? self->m_Chars->Elements<char16_t>() : nullptr;
            // The ranges can overlap, which memmove allows and memcpy doesn't. Removing two units
            // at 1 from "abcdef" moves the three units "def" to index 1 and leaves "adef". A
            // nonzero length that passed the check implies that the buffer exists.
            if (length)
                std::memmove(chars + start, chars + start + length, sizeof(char16_t) * size_t(self->m_Length - start - length));
            self->m_Length -= length;
            return self;
        }
        StringBuilderObject* Clear(StringBuilderObject* self)
        {
            // The buffer is kept for reuse, so the old units stay in it beyond the length.
            self->m_Length = 0;
            return self;
        }
        int32_t BuilderLength(StringBuilderObject* self) { return self->m_Length; }
        void BuilderSetLength(StringBuilderObject* self, int32_t length)
        {
            if (length < 0)
                RaiseRange("value", "Length cannot be less than zero.");
            Reserve(self, length);
            // Growing the length exposes units that may still hold text from before a Clear or
            // Remove, so they are set to zero characters. Shrinking just cuts the text and keeps
            // the capacity.
            if (length > self->m_Length)
                std::memset(self->m_Chars->Elements<char16_t>() + self->m_Length, 0, sizeof(char16_t) * size_t(length - self->m_Length));
            self->m_Length = length;
        }
        char16_t BuilderCharAt(StringBuilderObject* self, int32_t index)
        {
            // The limit is the length in use, not the capacity, so leftover units can't be read.
            if (index < 0 || index >= self->m_Length)
                RaiseRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
            return self->m_Chars->Elements<char16_t>()[index];
        }
        // The string is a copy, so later changes to the builder don't affect it.
        String* BuilderToString(StringBuilderObject* self) { return NewString(BuilderText(self)); }
    }

    // This and the next two functions give native code outside the text namespace the same
    // concatenation, formatting and ToString behaviour that managed code gets.
    String* StringConcat(String* a, String* b) { return text::Concat2(a, b); }
    String* StringFormat(String* format, Object* const* args, int32_t count) { return text::NewString(text::Format(format, args, count)); }
    String* ObjectToString(Object* object) { return text::NewString(text::ObjectText(object, {})); }

    namespace text
    {
        // Each read of the property creates a new object, so two reads return different
        // references; compare encodings by kind or name, not by identity.
        EncodingObject* EncodingUtf8() { return EncodingNew(TextEncodingKind::Utf8); }
        EncodingObject* EncodingAscii() { return EncodingNew(TextEncodingKind::Ascii); }
        EncodingObject* EncodingLatin1() { return EncodingNew(TextEncodingKind::Latin1); }
        // The encoding functions read m_Kind straight away, so the thunks call this first to turn
        // a null instance into a managed NullReferenceException.
        void RequireEncoding(EncodingObject* self)
        {
            if (!self)
                RaiseNullReference("Object reference not set to an instance of an object.");
        }
        String* EncodingWebNameThunk(EncodingObject* self)
        {
            RequireEncoding(self);
            return StringNew(EncodingWebName(self));
        }
        Array* EncodingGetBytesThunk(EncodingObject* self, String* text)
        {
            RequireEncoding(self);
            // The bytes are collected natively first, because the managed array needs its final
            // size when it is created.
            const std::string bytes = EncodingGetBytes(self, text);
            Array* array = ArrayNew(GetCoreClasses().byte, bytes.size());
            if (!bytes.empty())
                std::memcpy(array->Data(), bytes.data(), bytes.size());
            return array;
        }
        String* EncodingGetStringRangeThunk(EncodingObject* self, Array* bytes, int32_t index, int32_t count)
        {
            RequireEncoding(self);
            if (!bytes)
                RaiseArgumentNull("bytes");
            const size_t length = ArrayGetLength(bytes);
            // The signs are tested before the casts to size_t, which would turn a negative number
            // into a huge one. The index is then held against the length before the subtraction,
            // so that can't wrap. An index equal to the length with a count of zero is valid and
            // gives an empty string.
            if (index < 0 || count < 0 || size_t(index) > length || size_t(count) > length - size_t(index))
            {
                Object* exception = ExceptionNewByName(GetCoreImage(), "System", "ArgumentOutOfRangeException",
                                                       "Index and count must refer to a location within the buffer.");
                RaiseException(exception);
            }
            return EncodingGetString(self, static_cast<const unsigned char*>(bytes->Data()) + index, size_t(count));
        }
        String* EncodingGetStringThunk(EncodingObject* self, Array* bytes)
        {
            // Tested here because the array's length is read for the call below. The instance is
            // checked in the range version, so if both are null the missing array is reported
            // first.
            if (!bytes)
                RaiseArgumentNull("bytes");
            return EncodingGetStringRangeThunk(self, bytes, 0, int32_t(ArrayGetLength(bytes)));
        }
    }

    // Binds the native functions to their managed names. Overloads share a name and are told apart
    // by their parameter types, which the builder takes from the C++ signature. A plain Array*
    // doesn't reveal its element type, so Param and Returns supply it where an array is passed or
    // returned.
    void DeclareLibraryText(Image* image)
    {
        using namespace text;
        CoreClasses& core = GetCoreClasses();

        DeclarePrimitiveMembers<bool>(false);
        DeclarePrimitiveMembers<int8_t>(true);
        DeclarePrimitiveMembers<uint8_t>(true);
        DeclarePrimitiveMembers<int16_t>(true);
        DeclarePrimitiveMembers<uint16_t>(true);
        DeclarePrimitiveMembers<int32_t>(true);
        DeclarePrimitiveMembers<uint32_t>(true);
        DeclarePrimitiveMembers<int64_t>(true);
        DeclarePrimitiveMembers<uint64_t>(true);
        DeclarePrimitiveMembers<float>(true);
        DeclarePrimitiveMembers<double>(true);

        ClassBuilder<String> string(core.string);
        string.InstanceMethod<&Length>("get_Length");
        string.InstanceMethod<&CharAt>("get_Chars");
        string.InstanceMethod<&SubstringFrom>("Substring");
        string.InstanceMethod<&Substring>("Substring");
        string.InstanceMethod<&IndexOfText>("IndexOf");
        string.InstanceMethod<&IndexOfChar>("IndexOf");
        string.InstanceMethod<&IndexOfTextFrom>("IndexOf");
        string.InstanceMethod<&LastIndexOfText>("LastIndexOf");
        string.InstanceMethod<&LastIndexOfChar>("LastIndexOf");
        string.InstanceMethod<&Contains>("Contains");
        string.InstanceMethod<&StartsWith>("StartsWith");
        string.InstanceMethod<&EndsWith>("EndsWith");
        string.InstanceMethod<&Split>("Split").Param(0, ArrayOf(core.charClass)).Returns(ArrayOf(core.string));
        string.InstanceMethod<&ReplaceText>("Replace");
        string.InstanceMethod<&ReplaceChar>("Replace");
        string.InstanceMethod<&ToLower>("ToLower");
        string.InstanceMethod<&ToUpper>("ToUpper");
        // The mapping is the same for the culture-sensitive and the invariant names, so both are
        // bound to one function.
        string.InstanceMethod<&ToLower>("ToLowerInvariant");
        string.InstanceMethod<&ToUpper>("ToUpperInvariant");
        string.InstanceMethod<&Trim>("Trim");
        string.InstanceMethod<&EqualsString>("Equals", kMethodPublic | kMethodVirtual);
        string.InstanceMethod<&HashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
        string.InstanceMethod<&ToStringSelf>("ToString", kMethodPublic | kMethodVirtual);
        string.Method<&EqualsStatic>("Equals");
        string.Method<&OpEquality>("op_Equality");
        string.Method<&OpInequality>("op_Inequality");
        string.Method<&IsNullOrEmpty>("IsNullOrEmpty");
        string.Method<&CompareOrdinal>("CompareOrdinal");
        string.Method<&Concat2>("Concat");
        string.Method<&Concat3>("Concat");
        string.Method<&Concat4>("Concat");
        string.Method<&ConcatObjects>("Concat");
        string.Method<&Format1>("Format");
        string.Method<&Format2>("Format");
        string.Method<&Format3>("Format");
        string.Method<&FormatArray>("Format").Param(1, ArrayOf(core.object));
        string.Method<&Join>("Join").Param(1, ArrayOf(core.string));
        // The managed field refers to this variable by address, so it must outlive the call; a
        // plain local would leave the field pointing at dead stack memory.
        static String* s_Empty = nullptr;  // static data: a root
        s_Empty = StringEmpty();
        string.StaticField("Empty", &s_Empty, kFieldPublic | kFieldInitOnly);

        // EncodingNew finds this class by its namespace and name, so a change to either must be
        // made in both places.
        auto encoding = DeclareClass<EncodingObject>(image, "System.Text", "Encoding", nullptr, kClassPublic | kClassSerializable);
        encoding.Field("m_Kind", &EncodingObject::m_Kind, kFieldPrivate);
        encoding.Method<&EncodingUtf8>("get_UTF8");
        encoding.Method<&EncodingAscii>("get_ASCII");
        encoding.Method<&EncodingLatin1>("get_Latin1");
        encoding.Method<&EncodingGetByName>("GetEncoding");
        encoding.InstanceMethod<&EncodingWebNameThunk>("get_WebName", kMethodPublic | kMethodVirtual);
        encoding.InstanceMethod<&EncodingGetBytesThunk>("GetBytes", kMethodPublic | kMethodVirtual).Returns(ArrayClassOf(core.byte, 1));
        encoding.InstanceMethod<&EncodingGetStringThunk>("GetString", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(core.byte));
        encoding.InstanceMethod<&EncodingGetStringRangeThunk>("GetString", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(core.byte));

        auto builder = DeclareClass<StringBuilderObject>(image, "System.Text", "StringBuilder", nullptr, kClassPublic | kClassSealed | kClassSerializable);
        // The managed field names differ from the C++ members they are bound to, so reflection or
        // serialization by name has to use the ones given here.
        builder.FieldOf("m_ChunkChars", &StringBuilderObject::m_Chars, ArrayOf(core.charClass), kFieldPrivate);
        builder.Field("m_ChunkLength", &StringBuilderObject::m_Length, kFieldPrivate);
        builder.InstanceMethod<&BuilderConstruct>(".ctor");
        builder.InstanceMethod<&BuilderConstructText>(".ctor");
        builder.InstanceMethod<&AppendString>("Append");
        builder.InstanceMethod<&AppendChar>("Append");
        builder.InstanceMethod<&AppendInt>("Append");
        builder.InstanceMethod<&AppendFloat>("Append");
        builder.InstanceMethod<&AppendDouble>("Append");
        builder.InstanceMethod<&AppendObject>("Append");
        builder.InstanceMethod<&AppendLine>("AppendLine");
        builder.InstanceMethod<&AppendLineText>("AppendLine");
        builder.InstanceMethod<&AppendFormat1>("AppendFormat");
        builder.InstanceMethod<&AppendFormat>("AppendFormat").Param(1, ArrayOf(core.object));
        builder.InstanceMethod<&Insert>("Insert");
        builder.InstanceMethod<&Remove>("Remove");
        builder.InstanceMethod<&Clear>("Clear");
        builder.InstanceMethod<&BuilderLength>("get_Length");
        builder.InstanceMethod<&BuilderSetLength>("set_Length");
        builder.InstanceMethod<&BuilderCharAt>("get_Chars");
        builder.InstanceMethod<&BuilderToString>("ToString", kMethodPublic | kMethodVirtual);
    }

    EncodingObject* EncodingNew(TextEncodingKind kind)
    {
        // The class is looked up by name on each call, so it must have been declared before the
        // first encoding is created.
        auto* encoding = static_cast<EncodingObject*>(ObjectNew(ClassFromName(GetCoreImage(), "System.Text", "Encoding")));
        // The kind is stored as a plain int32_t to match the managed field, and is cast back to
        // the enum wherever it is read.
        encoding->m_Kind = int32_t(kind);
        return encoding;
    }

    EncodingObject* EncodingGetByName(String* name)
    {
        if (!name)
            RaiseArgumentNull("name");
        std::string lower;
        // Folds ASCII capitals and maps anything past ASCII to 0x7f, which occurs in none of the
        // names. A bare cast to char would cut U+0175 down to 0x75, the letter u, and could make a
        // wrong name match.
        for (char16_t c : text::ToText(name))
            lower.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c < 0x80 ? char(c) : '\x7f');
        // These three names are the ones EncodingWebName returns, so a name read from an encoding
        // leads back to the same kind. Other spellings, such as "utf8" without the hyphen, are
        // refused.
        if (lower == "utf-8")
            return EncodingNew(TextEncodingKind::Utf8);
        if (lower == "us-ascii")
            return EncodingNew(TextEncodingKind::Ascii);
        if (lower == "iso-8859-1")
            return EncodingNew(TextEncodingKind::Latin1);
        char* utf8 = StringToUtf8(name);
        // The name is copied into the message before the converted text is freed, so the order of
        // these lines matters.
        const std::string message = "'" + std::string(utf8) + "' is not a supported encoding name.";
        FreeText(utf8);
        RaiseException(ExceptionNewArgument(message.c_str(), "name"));
    }

    std::string EncodingGetBytes(EncodingObject* encoding, String* string)
    {
        if (!string)
            RaiseArgumentNull("s");
        if (TextEncodingKind(encoding->m_Kind) == TextEncodingKind::Utf8)
        {
            char* utf8 = StringToUtf8(string);
            std::string bytes = utf8;
            FreeText(utf8);
            return bytes;
        }
        // Both single-byte encodings share the loop below and differ only in the highest unit they
        // can hold, 0x7f for ASCII and 0xff for Latin-1.
        const char16_t limit = TextEncodingKind(encoding->m_Kind) == TextEncodingKind::Ascii ? 0x7f : 0xff;
        std::string bytes;
        bytes.reserve(size_t(string->m_Length));
        for (int32_t i = 0; i < string->m_Length; ++i)
        {
            const char16_t c = string->Chars()[i];
            bytes.push_back(c <= limit ? char(c) : '?');
        }
        return bytes;
    }

    String* EncodingGetString(EncodingObject* encoding, const unsigned char* bytes, size_t length)
    {
        if (TextEncodingKind(encoding->m_Kind) == TextEncodingKind::Utf8)
            return StringNewLength(reinterpret_cast<const char*>(bytes), length);
        const bool ascii = TextEncodingKind(encoding->m_Kind) == TextEncodingKind::Ascii;
        // The text is filled with question marks beforehand, and the loop overwrites those
        // positions whose byte is valid. For ASCII a byte of 0x80 or more keeps its mark; Latin-1
        // maps every byte to the character with the same number.
        text::Text16 characters(length, u'?');
        for (size_t i = 0; i < length; ++i)
            if (!ascii || bytes[i] < 0x80)
                characters[i] = char16_t(bytes[i]);
        return text::NewString(characters);
    }

    const char* EncodingWebName(EncodingObject* encoding)
    {
        switch (TextEncodingKind(encoding->m_Kind))
        {
            case TextEncodingKind::Ascii:
                return "us-ascii";
            case TextEncodingKind::Latin1:
                return "iso-8859-1";
            case TextEncodingKind::Utf8:
                break;
        }
        // Reached for UTF-8 and also for a stored kind that matches no enumerator, so the result
        // is never null.
        return "utf-8";
    }
}
