// The class library's text, number, math, time and random classes, called through the runtime as
// managed code calls them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

namespace
{
    // The method of the class with this name and exactly these parameter classes.
    Method* TextMethod(Class* klass, const char* name, std::initializer_list<Class*> parameters)
    {
        // Overloads are told apart by their whole parameter list, in order. Several String and
        // Math members below share both name and count, such as IndexOf with a string or a
        // character.
        for (int i = 0; i < ClassGetMethodCount(klass); ++i)
        {
            Method* method = ClassGetMethod(klass, i);
            // Equal counts are settled here, so the loop below cannot ask for a parameter that the
            // method lacks.
            if (std::string(MethodGetName(method)) != name || MethodGetParamCount(method) != int(parameters.size()))
                continue;
            int index = 0;
            bool same = true;
            // Once a parameter differs, the && neither reads further types nor moves the index on.
            // That does no harm, because same stays false for this method.
            for (Class* parameter : parameters)
                same = same && ClassFromType(MethodGetParamType(method, index++)) == parameter;
            if (same)
                return method;
        }
        // ADD_FAILURE marks the test as failed but lets it run on, so the null below still reaches
        // the caller.
        ADD_FAILURE() << "no method " << name;
        return nullptr;
    }

    Class* CoreClassNamed(const char* name) { return GetCoreClass("System", name); }

    std::string TextOf(Object* string)
    {
        // A null string gets a text of its own, which keeps it apart from an empty string in a
        // comparison.
        if (!string)
            return "<null>";
        char* text = StringToUtf8(static_cast<String*>(string));
        std::string copy(text);
        FreeText(text);
        return copy;
    }

    // The name "none" stands for no exception, so a check that expects one prints a readable
    // mismatch.
    std::string ExceptionName(Object* exception) { return exception ? ClassGetName(ObjectGetClass(exception)) : "none"; }

    // The payload is read as T without any check of the boxed class. The caller has to name a type
    // with the same size and layout, as the DateTime test does with its own eight-byte structs.
    template <class T>
    T Unboxed(Object* boxed)
    {
        return *static_cast<T*>(ObjectUnbox(boxed));
    }

    // Runs a method and answers the result's text, or the exception's class name in brackets.
    std::string RunText(Method* method, void* target, std::vector<void*> args)
    {
        // Numbers, booleans and strings all become text through ObjectToString, so a table can
        // state each expected result as a plain string: a length of 16 is "16", a true answer
        // "True". The brackets keep an exception's name apart from ordinary text.
        Object* exception = nullptr;
        Object* result = RuntimeInvoke(method, target, args.data(), &exception);
        if (exception)
            return "[" + ExceptionName(exception) + "]";
        return TextOf(ObjectToString(result));
    }
}

TEST(ManagedLibraryText, StringOperationsThroughTheRuntime)
{
    Class* string = CoreClassNamed("String");
    Class* int32 = CoreClassNamed("Int32");
    Class* character = CoreClassNamed("Char");
    // Two blanks on each side make the text 16 characters long: H stands at 2, the first o at 6, W
    // at 9 and the last o at 10. The index cases below rest on these positions.
    String* hello = StringNew("  Hello, World  ");
    String* world = StringNew("World");
    String* o = StringNew("o");
    String* zero = StringNew("0");
    // Value arguments are passed by address, so these variables have to live as long as the table
    // that points at them.
    int32_t two = 2, five = 5, fifty = 50, minusOne = -1;
    char16_t comma = u',';
    char16_t oh = u'o';

    struct Case
    {
        const char* what;
        Method* method;
        // Null for the static methods, the string itself for the instance methods.
        void* target;
        std::vector<void*> args;
        const char* expected;
    };
    // Some rows pin down edges. Upper case leaves ß alone, so the text keeps its length. Replacing
    // empty text is refused. For CompareOrdinal null sorts before any text, and "ab" comes after
    // its prefix "a".
    const Case cases[] = {
        {"length", TextMethod(string, "get_Length", {}), hello, {}, "16"},
        {"indexer", TextMethod(string, "get_Chars", {int32}), hello, {&two}, "H"},
        {"indexer past the end", TextMethod(string, "get_Chars", {int32}), hello, {&fifty}, "[IndexOutOfRangeException]"},
        {"substring", TextMethod(string, "Substring", {int32, int32}), hello, {&two, &five}, "Hello"},
        {"substring to the end", TextMethod(string, "Substring", {int32}), world, {&two}, "rld"},
        {"substring past the end", TextMethod(string, "Substring", {int32, int32}), world, {&two, &fifty}, "[ArgumentOutOfRangeException]"},
        {"substring before the start", TextMethod(string, "Substring", {int32}), world, {&minusOne}, "[ArgumentOutOfRangeException]"},
        {"index of text", TextMethod(string, "IndexOf", {string}), hello, {world}, "9"},
        {"index of a character", TextMethod(string, "IndexOf", {character}), hello, {&oh}, "6"},
        {"index of missing text", TextMethod(string, "IndexOf", {string}), world, {zero}, "-1"},
        {"index of null", TextMethod(string, "IndexOf", {string}), world, {nullptr}, "[ArgumentNullException]"},
        {"last index", TextMethod(string, "LastIndexOf", {string}), hello, {o}, "10"},
        {"replace text", TextMethod(string, "Replace", {string, string}), world, {o, zero}, "W0rld"},
        {"replace empty text", TextMethod(string, "Replace", {string, string}), world, {StringEmpty(), zero}, "[ArgumentException]"},
        {"replace character", TextMethod(string, "Replace", {character, character}), hello, {&oh, &comma}, "  Hell,, W,rld  "},
        {"lower", TextMethod(string, "ToLower", {}), world, {}, "world"},
        {"upper", TextMethod(string, "ToUpper", {}), StringNew("Grüße"), {}, "GRÜßE"},
        {"trim", TextMethod(string, "Trim", {}), hello, {}, "Hello, World"},
        {"starts with", TextMethod(string, "StartsWith", {string}), world, {StringNew("Wor")}, "True"},
        {"ends with longer text", TextMethod(string, "EndsWith", {string}), o, {world}, "False"},
        {"contains", TextMethod(string, "Contains", {string}), hello, {world}, "True"},
        {"equals same content", TextMethod(string, "Equals", {string, string}), nullptr, {world, StringNew("World")}, "True"},
        {"equals null", TextMethod(string, "Equals", {string, string}), nullptr, {world, nullptr}, "False"},
        {"is null or empty (null)", TextMethod(string, "IsNullOrEmpty", {string}), nullptr, {nullptr}, "True"},
        {"is null or empty (empty)", TextMethod(string, "IsNullOrEmpty", {string}), nullptr, {StringEmpty()}, "True"},
        {"is null or empty (text)", TextMethod(string, "IsNullOrEmpty", {string}), nullptr, {o}, "False"},
        {"compare ordinal", TextMethod(string, "CompareOrdinal", {string, string}), nullptr, {StringNew("a"), StringNew("b")}, "-1"},
        {"compare ordinal prefix", TextMethod(string, "CompareOrdinal", {string, string}), nullptr, {StringNew("ab"), StringNew("a")}, "1"},
        {"compare ordinal null first", TextMethod(string, "CompareOrdinal", {string, string}), nullptr, {nullptr, StringNew("a")}, "-1"},
        {"concat with null", TextMethod(string, "Concat", {string, string}), nullptr, {world, nullptr}, "World"},
        {"concat three", TextMethod(string, "Concat", {string, string, string}), nullptr, {world, zero, o}, "World0o"},
    };
    // A method that was not found is still run here as null. The failure recorded by TextMethod
    // while the table was built names the missing method.
    for (const Case& c : cases)
        EXPECT_EQ(RunText(c.method, c.target, c.args), c.expected) << c.what;
}

TEST(ManagedLibraryText, SplitKeepsEmptyPartsAndHashesFollowContent)
{
    Class* string = CoreClassNamed("String");
    Array* separators = ArrayNew(CoreClassNamed("Char"), 2);
    separators->Elements<char16_t>()[0] = u',';
    separators->Elements<char16_t>()[1] = u';';
    void* args[] = {separators};
    Object* exception = nullptr;
    // Both separators split. "a,b;;c," gives five parts, because the two neighbouring semicolons
    // enclose an empty part and the final comma is followed by another.
    auto* parts = static_cast<Array*>(RuntimeInvoke(ClassGetMethodFromName(string, "Split", 1), StringNew("a,b;;c,"), args, &exception));
    ASSERT_EQ(exception, nullptr);
    // The loop reads five elements, so a different length has to end the test first.
    ASSERT_EQ(ArrayGetLength(parts), 5u);
    const char* expected[] = {"a", "b", "", "c", ""};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(TextOf(ArrayGetRef(parts, i)), expected[i]) << i;

    // Each call hashes a newly made string, so equal codes must come from the characters and not
    // from the object's identity. "same" and "sane" differ in one letter. Unequal codes are not
    // promised for every pair of strings, but they are expected for this one.
    Method* hash = TextMethod(string, "GetHashCode", {});
    EXPECT_EQ(Unboxed<int32_t>(RuntimeInvoke(hash, StringNew("same"), nullptr, nullptr)),
              Unboxed<int32_t>(RuntimeInvoke(hash, StringNew("same"), nullptr, nullptr)));
    EXPECT_NE(Unboxed<int32_t>(RuntimeInvoke(hash, StringNew("same"), nullptr, nullptr)),
              Unboxed<int32_t>(RuntimeInvoke(hash, StringNew("sane"), nullptr, nullptr)));
}

TEST(ManagedLibraryText, CompositeFormatting)
{
    int32_t number = 42;
    float real = 2.5f;
    double price = 1234.5;
    bool flag = true;
    // Format takes an array of object references, so each primitive has to be boxed before it can
    // be an argument.
    Object* boxedNumber = ValueBox(CoreClassNamed("Int32"), &number);
    Object* boxedReal = ValueBox(CoreClassNamed("Single"), &real);
    Object* boxedPrice = ValueBox(CoreClassNamed("Double"), &price);
    Object* boxedFlag = ValueBox(CoreClassNamed("Boolean"), &flag);
    Object* text = StringNew("x");

    struct Case
    {
        const char* format;
        std::vector<Object*> args;
        const char* expected;
    };
    // A number after the comma sets the width: 5 aligns 42 to the right, -5 to the left. 42 is 2A
    // in hexadecimal, and X4 pads it to 002A. In "{{{0}}}" the doubled braces are literal ones
    // around the item {0}. A null argument prints as nothing, and an index beyond the arguments is
    // a FormatException, as is an unmatched brace.
    const Case cases[] = {
        {"{0} and {1}", {boxedNumber, text}, "42 and x"},
        {"{1}{0}{1}", {boxedNumber, text}, "x42x"},
        {"{0:F2}|{1:N1}", {boxedReal, boxedPrice}, "2.50|1,234.5"},
        {"[{0,5}][{0,-5}]", {boxedNumber}, "[   42][42   ]"},
        {"{0:X4} {0:D5}", {boxedNumber}, "002A 00042"},
        {"{{{0}}}", {boxedFlag}, "{True}"},
        {"null: '{0}'", {nullptr}, "null: ''"},
        {"{0} %d %s", {text}, "x %d %s"},  // printf directives are plain text
        {"{2}", {text}, "[FormatException]"},
        {"{0", {text}, "[FormatException]"},
        {"}", {text}, "[FormatException]"},
        {"{x}", {text}, "[FormatException]"},
    };
    for (const Case& c : cases)
    {
        // The array has exactly as many elements as the row has arguments, so "{2}" with a single
        // argument refers past its end.
        Array* args = ArrayNew(CoreClassNamed("Object"), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i)
            ArraySetRef(args, i, c.args[i]);
        void* invokeArgs[] = {StringNew(c.format), args};
        Object* exception = nullptr;
        // The exact parameter list selects the overload that takes an object array. The count of
        // two alone would not separate it from one taking a string and a single object.
        Method* format = TextMethod(CoreClassNamed("String"), "Format", {CoreClassNamed("String"), ArrayClassOf(CoreClassNamed("Object"), 1)});
        Object* result = RuntimeInvoke(format, nullptr, invokeArgs, &exception);
        // The result is already a string, so TextOf reads it directly. When an exception is set,
        // the result is not looked at.
        EXPECT_EQ(exception ? "[" + ExceptionName(exception) + "]" : TextOf(result), c.expected) << c.format;
    }
    // The C++ entry and the one-argument overload agree.
    Object* one[] = {boxedNumber};
    // Here the arguments are a C++ array of references with a count, so no managed array is
    // needed.
    EXPECT_EQ(TextOf(StringFormat(StringNew("<{0}>"), one, 1)), "<42>");
}

TEST(ManagedLibraryText, PrimitivesParseInvariantText)
{
    struct Case
    {
        const char* type;
        const char* input;
        const char* expected;  // ToString of the parsed value, or the exception's class
    };
    // The integer rows sit on both sides of the limits: 2147483647 fits and one more overflows,
    // while -2147483648 still fits although its digits alone would not. A Double too large for its
    // range becomes Infinity where an integer raises. Blanks around a number are accepted, blanks
    // inside it are not, and Boolean ignores case.
    const Case cases[] = {
        {"Int32", "  -42 ", "-42"},
        {"Int32", "+7", "7"},
        {"Int32", "2147483647", "2147483647"},
        {"Int32", "-2147483648", "-2147483648"},
        {"Int32", "2147483648", "[OverflowException]"},
        {"Int32", "12a", "[FormatException]"},
        {"Int32", "", "[FormatException]"},
        {"Int32", "1 2", "[FormatException]"},
        {"Int64", "-9223372036854775808", "-9223372036854775808"},
        {"Int64", "9223372036854775808", "[OverflowException]"},
        {"Single", "1.5e3", "1500"},
        {"Single", "-0.1", "-0.1"},
        {"Single", ".5", "0.5"},
        {"Single", "1e", "[FormatException]"},
        {"Double", "1,234.25", "1234.25"},
        {"Double", "NaN", "NaN"},
        {"Double", "-Infinity", "-Infinity"},
        {"Double", "1e400", "Infinity"},
        {"Double", "1.2.3", "[FormatException]"},
        {"Boolean", " TRUE ", "True"},
        {"Boolean", "false", "False"},
        {"Boolean", "yes", "[FormatException]"},
    };
    for (const Case& c : cases)
    {
        Class* klass = CoreClassNamed(c.type);
        void* args[] = {StringNew(c.input)};
        // Parse runs first, and the same input string is then given to TryParse, so both judge
        // identical text.
        EXPECT_EQ(RunText(ClassGetMethodFromName(klass, "Parse", 1), nullptr, {args[0]}), c.expected) << c.type << " " << c.input;

        // TryParse agrees: true with the value, or false with zero.
        alignas(8) unsigned char value[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        // The buffer starts with every bit set, so zeros after a failed parse must have been
        // written by TryParse. Eight aligned bytes hold the largest types in the table, Int64 and
        // Double.
        void* tryArgs[] = {args[0], value};
        Object* boxed = RuntimeInvoke(ClassGetMethodFromName(klass, "TryParse", 2), nullptr, tryArgs, nullptr);
        const bool parsed = Unboxed<bool>(boxed);
        // An expected text that begins with a bracket names an exception, and for those rows
        // TryParse has to answer false. No parsed value in the table prints with a leading
        // bracket.
        EXPECT_EQ(parsed, c.expected[0] != '[') << c.type << " " << c.input;
        // On failure only the bytes of the type's own size are compared: four for Int32, one for
        // Boolean. The rest of the buffer keeps its 0xff and is of no interest.
        if (parsed)
            EXPECT_EQ(TextOf(ObjectToString(ValueBox(klass, value))), c.expected) << c.type << " " << c.input;
        else
            EXPECT_EQ(std::string(reinterpret_cast<char*>(value), size_t(ClassGetValueSize(klass))),
                      std::string(size_t(ClassGetValueSize(klass)), '\0'));
    }
    Object* exception = nullptr;
    // A null text is kept apart from the empty text in the table: it raises ArgumentNullException,
    // the empty one FormatException.
    void* nullArgs[] = {nullptr};
    RuntimeInvoke(ClassGetMethodFromName(CoreClassNamed("Int32"), "Parse", 1), nullptr, nullArgs, &exception);
    EXPECT_EQ(ExceptionName(exception), "ArgumentNullException");
}

TEST(ManagedLibraryText, PrimitivesFormatInvariantText)
{
    // A float prints with the few digits that identify it, so 0.1f is "0.1" and not the longer
    // decimal expansion of its binary value. Exponents have a sign and at least two digits, as in
    // 1E-05, and negative zero keeps its minus.
    float floats[] = {0.1f, 1e20f, 3.0f, -0.0f, 1e-5f, 123456.7f};
    const char* floatTexts[] = {"0.1", "1E+20", "3", "-0", "1E-05", "123456.7"};
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(RunText(TextMethod(CoreClassNamed("Single"), "ToString", {}), &floats[i], {}), floatTexts[i]) << floatTexts[i];
    // The values 1e14 and 1e15 stand on either side of the switch to exponent notation: the first
    // prints all its digits, the second prints as 1E+15.
    double doubles[] = {0.1, 1.0 / 3.0, 1e15, 1e14, std::nan(""), -INFINITY};
    const char* doubleTexts[] = {"0.1", "0.3333333333333333", "1E+15", "100000000000000", "NaN", "-Infinity"};
    for (size_t i = 0; i < std::size(doubles); ++i)
        EXPECT_EQ(RunText(TextMethod(CoreClassNamed("Double"), "ToString", {}), &doubles[i], {}), doubleTexts[i]) << doubleTexts[i];

    struct Case
    {
        const char* type;
        // One double column serves the three types. The integers in the table are small enough for
        // a double to hold exactly, so the casts below lose nothing.
        double value;
        const char* format;
        const char* expected;
    };
    // In D3 the precision counts digits without the sign, so -5 gives -005. 2.5 under F0 is an
    // exact tie and goes to the even 2. P1 multiplies by 100, turning 0.125 into 12.5 %. -0.001
    // rounds to zero under F2 and loses its minus. X prints the two's complement bits, so the
    // 64-bit -1 is sixteen F digits.
    const Case cases[] = {
        {"Int32", 255, "X", "FF"}, {"Int32", 255, "x4", "00ff"}, {"Int32", -5, "D3", "-005"}, {"Int32", 1234567, "N0", "1,234,567"},
        {"Int32", 12, "F1", "12.0"}, {"Double", 2.5, "F0", "2"}, {"Double", 0.125, "P1", "12.5 %"}, {"Double", 1234.5678, "E2", "1.23E+003"},
        {"Double", -0.001, "F2", "0.00"}, {"Int64", -1, "X", "FFFFFFFFFFFFFFFF"}, {"Int32", 1, "Q", "[FormatException]"},
    };
    for (const Case& c : cases)
    {
        // The buffer stands in for a raw value of the row's type. Its address becomes the target
        // of ToString, so the value has to be stored with the width and representation that the
        // class expects.
        alignas(8) unsigned char value[8] = {};
        if (std::string(c.type) == "Int32")
            *reinterpret_cast<int32_t*>(value) = int32_t(c.value);
        else if (std::string(c.type) == "Int64")
            *reinterpret_cast<int64_t*>(value) = int64_t(c.value);
        else
            *reinterpret_cast<double*>(value) = c.value;
        Class* klass = CoreClassNamed(c.type);
        EXPECT_EQ(RunText(TextMethod(klass, "ToString", {CoreClassNamed("String")}), value, {StringNew(c.format)}), c.expected) << c.type << " " << c.format;
    }
    bool flag = false;
    EXPECT_EQ(RunText(TextMethod(CoreClassNamed("Boolean"), "ToString", {}), &flag, {}), "False");
    // MaxValue is read straight from the static field's storage, without calling a member.
    EXPECT_EQ(*static_cast<int32_t*>(FieldGetStaticAddress(ClassGetFieldFromName(CoreClassNamed("Int32"), "MaxValue"))), 2147483647);
}

TEST(ManagedLibraryText, MathFunctions)
{
    Class* math = CoreClassNamed("Math");
    Class* d = CoreClassNamed("Double");
    Class* f = CoreClassNamed("Single");
    Class* i = CoreClassNamed("Int32");
    // The table stores the addresses of these variables, so they are declared ahead of it and stay
    // alive through the loop. The name half belongs to 2.5 and threeHalves to 3.5, the two ties
    // that round in different directions.
    double half = 2.5, threeHalves = 3.5, minusHalf = -2.5, nan = std::nan(""), two = 2, ten = 10, x = 1.23456;
    float low = 0, high = 1, over = 1.5f;
    int32_t smallest = INT32_MIN, minusSeven = -7, three = 3, five = 5;
    int32_t digits = 2, tooMany = 16;
    struct Case
    {
        const char* what;
        Method* method;
        std::vector<void*> args;
        const char* expected;
    };
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The absolute
    // value of INT32_MIN would be 2147483648, one more than an Int32 holds, hence the overflow.
    // Max passes a NaN on, Sign refuses it, and Clamp refuses a lower bound of 5 with an upper
    // bound of -7.
    const Case cases[] = {
        {"round half to even down", TextMethod(math, "Round", {d}), {&half}, "2"},
        {"round half to even up", TextMethod(math, "Round", {d}), {&threeHalves}, "4"},
        {"round negative half", TextMethod(math, "Round", {d}), {&minusHalf}, "-2"},
        {"round to digits", TextMethod(math, "Round", {d, i}), {&x, &digits}, "1.23"},
        {"round to too many digits", TextMethod(math, "Round", {d, i}), {&x, &tooMany}, "[ArgumentOutOfRangeException]"},
        {"abs of the smallest int", TextMethod(math, "Abs", {i}), {&smallest}, "[OverflowException]"},
        {"abs", TextMethod(math, "Abs", {i}), {&minusSeven}, "7"},
        {"sign of NaN", TextMethod(math, "Sign", {d}), {&nan}, "[ArithmeticException]"},
        {"sign", TextMethod(math, "Sign", {i}), {&minusSeven}, "-1"},
        {"clamp float", TextMethod(math, "Clamp", {f, f, f}), {&over, &low, &high}, "1"},
        {"clamp int inside", TextMethod(math, "Clamp", {i, i, i}), {&three, &minusSeven, &five}, "3"},
        {"clamp reversed bounds", TextMethod(math, "Clamp", {i, i, i}), {&three, &five, &minusSeven}, "[ArgumentException]"},
        {"max with NaN", TextMethod(math, "Max", {d, d}), {&nan, &two}, "NaN"},
        {"min", TextMethod(math, "Min", {i, i}), {&three, &five}, "3"},
        {"pow", TextMethod(math, "Pow", {d, d}), {&two, &ten}, "1024"},
        {"log base", TextMethod(math, "Log", {d, d}), {&ten, &ten}, "1"},
        {"sqrt", TextMethod(math, "Sqrt", {d}), {&two}, "1.4142135623730951"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunText(c.method, nullptr, c.args), c.expected) << c.what;
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so this is not a
    // comparison bit by bit.
    EXPECT_DOUBLE_EQ(*static_cast<double*>(FieldGetStaticAddress(ClassGetFieldFromName(math, "PI"))), M_PI);
}

TEST(ManagedLibraryText, DateTimeAndTimeSpanArithmetic)
{
    Class* date = CoreClassNamed("DateTime");
    Class* span = CoreClassNamed("TimeSpan");
    Class* i = CoreClassNamed("Int32");
    // These two structs give the runtime eight bytes of storage for a DateTime and a TimeSpan.
    // Constructors write into them and Unboxed copies out of boxed results into them.
    struct Date { uint64_t data; };
    struct Span { int64_t ticks; };
    // The sizes are asserted before anything else. If a managed type were larger than its struct
    // here, a constructor would write past the variable.
    ASSERT_EQ(ClassGetValueSize(date), 8);
    ASSERT_EQ(ClassGetValueSize(span), 8);

    Date leapDay{};
    int32_t year = 2024, month = 2, day = 29, hour = 12, minute = 30, second = 15;
    void* args[] = {&year, &month, &day, &hour, &minute, &second};
    Object* exception = nullptr;
    // The constructor gets the address of the struct as its target and fills it in place, with no
    // object allocated by the test.
    RuntimeInvoke(TextMethod(date, ".ctor", {i, i, i, i, i, i}), &leapDay, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(RunText(TextMethod(date, "ToString", {}), &leapDay, {}), "02/29/2024 12:30:15");
    // 2024-02-29 is day 738944 since 0001-01-01.
    EXPECT_EQ(Unboxed<int64_t>(RuntimeInvoke(TextMethod(date, "get_Ticks", {}), &leapDay, nullptr, nullptr)),
              738944LL * 864000000000LL + (12 * 3600 + 30 * 60 + 15) * 10000000LL);

    // February 2023 ends on the 28th, so the same month and day that were valid for 2024 must now
    // be refused.
    int32_t notLeap = 2023;
    Date invalid{};
    void* invalidArgs[] = {&notLeap, &month, &day};
    RuntimeInvoke(TextMethod(date, ".ctor", {i, i, i}), &invalid, invalidArgs, &exception);
    EXPECT_EQ(ExceptionName(exception), "ArgumentOutOfRangeException");

    // Adding twelve hours crosses into March; subtracting dates gives the span back.
    double twelve = 12;
    // The temporary vector lives until the end of the full expression, so its data pointer stays
    // valid for the whole call. Stored in a variable beforehand, that pointer would dangle.
    Span twelveHours = Unboxed<Span>(RuntimeInvoke(ClassGetMethodFromName(span, "FromHours", 1), nullptr, std::vector<void*>{&twelve}.data(), nullptr));
    void* addArgs[] = {&leapDay, &twelveHours};
    // Half past twelve plus twelve hours is 00:30:15 on the next day, and the day after 29
    // February is 1 March.
    Date later = Unboxed<Date>(RuntimeInvoke(ClassGetMethodFromName(date, "op_Addition", 2), nullptr, addArgs, nullptr));
    EXPECT_EQ(RunText(TextMethod(date, "ToString", {}), &later, {}), "03/01/2024 00:30:15");
    void* subtractArgs[] = {&later, &leapDay};
    // The parameter classes are spelled out because a date minus a span has the same operator name
    // and count as a date minus a date.
    Span back = Unboxed<Span>(RuntimeInvoke(TextMethod(date, "op_Subtraction", {date, date}), nullptr, subtractArgs, nullptr));
    EXPECT_EQ(back.ticks, twelveHours.ticks);
    EXPECT_EQ(RunText(TextMethod(span, "get_TotalMinutes", {}), &back, {}), "720");

    struct Case
    {
        int32_t days, hours, minutes, seconds, milliseconds;
        const char* text;
    };
    // Days are printed with a dot and only when there are any. The fraction has seven digits, one
    // per tick position, so 500 milliseconds become 5000000. A negative span has a single minus in
    // front of the whole text.
    const Case spans[] = {{1, 2, 3, 4, 500, "1.02:03:04.5000000"}, {0, 0, 0, 5, 0, "00:00:05"}, {0, -1, 0, 0, 0, "-01:00:00"}};
    for (const Case& c : spans)
    {
        Span value{};
        // The constructor wants an address for each part, and the array gives the five values of
        // the constant row a modifiable place to point at.
        int32_t parts[] = {c.days, c.hours, c.minutes, c.seconds, c.milliseconds};
        void* spanArgs[] = {&parts[0], &parts[1], &parts[2], &parts[3], &parts[4]};
        RuntimeInvoke(TextMethod(span, ".ctor", {i, i, i, i, i}), &value, spanArgs, nullptr);
        EXPECT_EQ(RunText(TextMethod(span, "ToString", {}), &value, {}), c.text);
    }

    // Not a number is an invalid argument, while 1e300 seconds is a proper number that no TimeSpan
    // can hold. The two cases raise different classes.
    double nan = std::nan(""), huge = 1e300;
    EXPECT_EQ(RunText(ClassGetMethodFromName(span, "FromSeconds", 1), nullptr, {&nan}), "[ArgumentException]");
    EXPECT_EQ(RunText(ClassGetMethodFromName(span, "FromSeconds", 1), nullptr, {&huge}), "[OverflowException]");
    // The years 1 to 9999 have 3652059 days, so this is the last tick of the year 9999, and one
    // tick more leaves the range of DateTime.
    Date latest{3652059ULL * 864000000000ULL - 1};
    Span oneTick{1};
    EXPECT_EQ(RunText(TextMethod(date, "Add", {span}), &latest, {&oneTick}), "[ArgumentOutOfRangeException]");

    // UtcNow follows the system clock.
    const int64_t before = 621355968000000000LL + int64_t(std::time(nullptr)) * 10000000LL;
    // The lower bound was taken before this call. It moves the seconds of std::time, which count
    // from 1970, onto the tick scale that starts at year 1.
    Date now = Unboxed<Date>(RuntimeInvoke(ClassGetMethodFromName(date, "get_UtcNow", 0), nullptr, nullptr, nullptr));
    const int64_t ticks = Unboxed<int64_t>(RuntimeInvoke(TextMethod(date, "get_Ticks", {}), &now, nullptr, nullptr));
    EXPECT_GE(ticks, before);
    // std::time drops the fraction of a second, so the clock may already be almost one second past
    // the lower bound. The limit of two seconds leaves about another second for the call itself.
    EXPECT_LT(ticks, before + 20000000LL);
}

TEST(ManagedLibraryText, RandomIsDeterministicPerSeedAndKeepsItsRanges)
{
    Class* random = CoreClassNamed("Random");
    Class* i = CoreClassNamed("Int32");
    // Each call builds a new generator from the seed and draws 200 numbers from it, so two
    // sequences share nothing except the seed.
    const auto sequence = [&](int32_t seed) {
        Object* generator = ObjectNew(random);
        void* seedArgs[] = {&seed};
        RuntimeInvoke(TextMethod(random, ".ctor", {i}), generator, seedArgs, nullptr);
        std::vector<int32_t> values;
        // The upper bound is exclusive: the possible values are the seven from -3 to 3.
        int32_t low = -3, high = 4;
        for (int n = 0; n < 200; ++n)
        {
            void* args[] = {&low, &high};
            values.push_back(Unboxed<int32_t>(RuntimeInvoke(TextMethod(random, "Next", {i, i}), generator, args, nullptr)));
        }
        return values;
    };
    const std::vector<int32_t> first = sequence(1234);
    EXPECT_EQ(first, sequence(1234));
    EXPECT_NE(first, sequence(1235));
    // One slot for each possible value, with -3 at index 0 and 3 at index 6.
    bool seen[7] = {};
    for (int32_t value : first)
    {
        // These two assertions also guard the array. A value outside the range ends the test
        // before it can be used as an index.
        ASSERT_GE(value, -3);
        ASSERT_LT(value, 4);
        seen[value + 3] = true;
    }
    // All seven values have to turn up within the 200 draws. The seed is fixed, so this check does
    // not come and go between runs.
    for (bool s : seen)
        EXPECT_TRUE(s);

    Object* generator = ObjectNew(random);
    // Without a seed the sequence is not known in advance, so just the range of the numbers is
    // checked from here on.
    RuntimeInvoke(TextMethod(random, ".ctor", {}), generator, nullptr, nullptr);
    for (int n = 0; n < 100; ++n)
    {
        const double unit = Unboxed<double>(RuntimeInvoke(ClassGetMethodFromName(random, "NextDouble", 0), generator, nullptr, nullptr));
        // Zero may be drawn, one may not.
        ASSERT_GE(unit, 0.0);
        ASSERT_LT(unit, 1.0);
    }
    int32_t five = 5, one = 1, minusOne = -1;
    // A lower bound above the upper one is refused, and so is a negative limit. Equal bounds are
    // allowed and give the bound itself, although the range between them is empty.
    EXPECT_EQ(RunText(TextMethod(random, "Next", {i, i}), generator, {&five, &one}), "[ArgumentOutOfRangeException]");
    EXPECT_EQ(RunText(TextMethod(random, "Next", {i}), generator, {&minusOne}), "[ArgumentOutOfRangeException]");
    EXPECT_EQ(RunText(TextMethod(random, "Next", {i, i}), generator, {&five, &five}), "5");
}

TEST(ManagedLibraryText, StringBuilderBuildsText)
{
    Class* builder = GetCoreClass("System.Text", "StringBuilder");
    Class* string = CoreClassNamed("String");
    Class* i = CoreClassNamed("Int32");
    Object* sb = ObjectNew(builder);
    // As in the date test, each temporary vector of arguments lives just long enough for its own
    // call.
    RuntimeInvoke(TextMethod(builder, ".ctor", {string}), sb, std::vector<void*>{StringNew("ab")}.data(), nullptr);
    char16_t c = u'c';
    int32_t number = -12;
    float real = 0.5f;
    // Append answers the builder it was called on. Comparing the references shows that this is the
    // same object, which chained calls rely on.
    EXPECT_EQ(RuntimeInvoke(TextMethod(builder, "Append", {CoreClassNamed("Char")}), sb, std::vector<void*>{&c}.data(), nullptr), sb);
    RuntimeInvoke(TextMethod(builder, "Append", {i}), sb, std::vector<void*>{&number}.data(), nullptr);
    RuntimeInvoke(TextMethod(builder, "Append", {CoreClassNamed("Single")}), sb, std::vector<void*>{&real}.data(), nullptr);
    // Past the first capacity.
    for (int n = 0; n < 10; ++n)
        RuntimeInvoke(TextMethod(builder, "Append", {string}), sb, std::vector<void*>{StringNew("xyz")}.data(), nullptr);
    // The text is now "abc-120.5", nine characters, followed by ten times "xyz", 39 in all.
    // Removing 24 characters from index 9 leaves 15, which are the nine and "xyzxyz". The inserted
    // ">" makes 16 and "[3]" makes 19.
    int32_t zero = 0, ten = 10, three = 3, nine = 9, twentyFour = 24;
    RuntimeInvoke(TextMethod(builder, "Remove", {i, i}), sb, std::vector<void*>{&nine, &twentyFour}.data(), nullptr);
    RuntimeInvoke(TextMethod(builder, "Insert", {i, string}), sb, std::vector<void*>{&zero, StringNew(">")}.data(), nullptr);
    // The object parameter needs a reference, so the integer is boxed. The Append call for a
    // number above took the raw value's address instead.
    RuntimeInvoke(TextMethod(builder, "AppendFormat", {string, CoreClassNamed("Object")}), sb, std::vector<void*>{StringNew("[{0}]"), ValueBox(i, &three)}.data(), nullptr);
    EXPECT_EQ(RunText(TextMethod(builder, "ToString", {}), sb, {}), ">abc-120.5xyzxyz[3]");
    EXPECT_EQ(RunText(TextMethod(builder, "get_Length", {}), sb, {}), "19");
    // Ten characters from index 10 would reach 20, past the length of 19. The final comparison
    // shows that the refused call left the text unchanged.
    EXPECT_EQ(RunText(TextMethod(builder, "Remove", {i, i}), sb, {&ten, &ten}), "[ArgumentOutOfRangeException]");
    EXPECT_EQ(RunText(TextMethod(builder, "get_Chars", {i}), sb, {&three}), "c");
    // The collection runs between two reads of the same text, so whatever the builder refers to
    // has to survive it.
    GCCollect();
    EXPECT_EQ(RunText(TextMethod(builder, "ToString", {}), sb, {}), ">abc-120.5xyzxyz[3]");
}

TEST(ManagedLibraryText, EncodingsByNameEncodeAndDecodeTheirRanges)
{
    Class* encodingClass = GetCoreClass("System.Text", "Encoding");
    ASSERT_NE(encodingClass, nullptr);
    Method* getEncoding = ClassGetMethodFromName(encodingClass, "GetEncoding", 1);
    // Encoding and decoding use separate data in each row, because a replaced character cannot be
    // turned back. The byte columns are std::string so that their length is known when they are
    // compared and copied.
    struct Case
    {
        const char* name;
        const char* webName;
        const char* text;     // UTF-8 of the text to encode
        std::string bytes;    // what GetBytes gives
        std::string decodeIn; // bytes for GetString
        const char* decoded;  // its UTF-8
    };
    // The names are found whatever their case, and WebName answers in lower case. A character
    // outside the encoding becomes a question mark: é in ASCII, and the euro sign in ISO-8859-1,
    // where é is the single byte E9. The byte FF cannot occur in UTF-8, so decoding gives U+FFFD,
    // written EF BF BD. ASCII decodes the foreign byte E9 to a question mark.
    const Case cases[] = {
        {"UTF-8", "utf-8", "caf\xC3\xA9", "caf\xC3\xA9", "ok\xFF", "ok\xEF\xBF\xBD"},
        {"us-ASCII", "us-ascii", "caf\xC3\xA9", "caf?", "a\xE9", "a?"},
        {"ISO-8859-1", "iso-8859-1", "\xC3\xA9\xE2\x82\xAC", "\xE9?", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        Object* exception = nullptr;
        void* args[] = {StringNew(c.name)};
        Object* encoding = RuntimeInvoke(getEncoding, nullptr, args, &exception);
        // A missing encoding would make the calls below run on a null target, so the test stops
        // here.
        ASSERT_EQ(exception, nullptr) << c.name;
        EXPECT_EQ(c.webName, RunText(ClassGetMethodFromName(encodingClass, "get_WebName", 0), encoding, {}));
        void* textArgs[] = {StringNew(c.text)};
        auto* bytes = static_cast<Array*>(RuntimeInvoke(ClassGetMethodFromName(encodingClass, "GetBytes", 1), encoding, textArgs, &exception));
        ASSERT_EQ(exception, nullptr);
        // The string is built from the pointer and the array's length, since the bytes of an array
        // carry no terminating zero.
        EXPECT_EQ(c.bytes, std::string(static_cast<const char*>(bytes->Data()), ArrayGetLength(bytes))) << c.name;
        Array* input = ArrayNew(GetCoreClass("System", "Byte"), c.decodeIn.size());
        std::memcpy(input->Data(), c.decodeIn.data(), c.decodeIn.size());
        EXPECT_EQ(c.decoded, RunText(ClassGetMethodFromName(encodingClass, "GetString", 1), encoding, {input})) << c.name;
    }
    // An unknown name and a null name raise different classes, as with the parsing members.
    EXPECT_EQ("[ArgumentException]", RunText(getEncoding, nullptr, {StringNew("x-unknown")}));
    EXPECT_EQ("[ArgumentNullException]", RunText(getEncoding, nullptr, {nullptr}));
    // UTF8 is a static property, so its getter runs without a target, and the encoding it gives
    // serves as the target of WebName.
    EXPECT_EQ("utf-8", RunText(ClassGetMethodFromName(encodingClass, "get_WebName", 0),
                               RuntimeInvoke(ClassGetMethodFromName(encodingClass, "get_UTF8", 0), nullptr, nullptr, nullptr), {}));
}

TEST(ManagedLibraryText, EnvironmentVariablesAreNullWhenUnset)
{
    Method* get = ClassGetMethodFromName(GetCoreClass("System", "Environment"), "GetEnvironmentVariable", 1);
    ASSERT_NE(get, nullptr);
    ::setenv("VELTO_LIBRARY_TEST_VARIABLE", "set value", 1);
    // The variable is set in this very process, so the getter has to see a change made while the
    // program is running. It is removed again right after.
    EXPECT_EQ("set value", RunText(get, nullptr, {StringNew("VELTO_LIBRARY_TEST_VARIABLE")}));
    ::unsetenv("VELTO_LIBRARY_TEST_VARIABLE");
    Object* exception = nullptr;
    void* args[] = {StringNew("VELTO_LIBRARY_TEST_VARIABLE")};
    // RunText would pass the result on to ObjectToString, so the method is invoked directly here
    // to see the null reference itself. An unset variable raises nothing.
    EXPECT_EQ(nullptr, RuntimeInvoke(get, nullptr, args, &exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(ClassIsSubclassOf(GetCoreClass("System", "UriFormatException"), GetCoreClass("System", "FormatException")));
}

// Enum.IsDefined takes a boxed value of the enum or of its underlying type (compared at the enum's own
// width) or a constant's name; other values, a null argument and a type that is no enum raise.
TEST(ManagedLibraryText, EnumIsDefinedAnswersForConstantsOfTheEnum)
{
    Class* enumClass = CoreClassNamed("Enum");
    Class* type = CoreClassNamed("Type");
    Method* isDefined = TextMethod(enumClass, "IsDefined", {type, CoreClassNamed("Object")});
    ASSERT_NE(nullptr, isDefined);
    // AttributeTargets is the enum with 32-bit values, and its constant Struct is 8. The fixture
    // enum covers 64-bit values.
    Class* targets = GetCoreClass("System", "AttributeTargets");
    Class* bigFlags = fixtures::Classes().bigFlags;
    // 3 combines the bits of two AttributeTargets constants, 1 and 2, but is no constant itself.
    // IsDefined therefore answers false for it, even though the enum is a set of flags.
    const int32_t structValue = 8, between = 3;
    // These need the full 64 bits: cut to 32, 1 << 40 would become 0 and its neighbour 1. As 0 is
    // also a constant of the enum, a narrowed comparison could answer true for the wrong reason.
    const int64_t far = int64_t(1) << 40, nearFar = far + 1, farLow = 0;
    // The number 8 is a constant of AttributeTargets, yet boxed as an Int64 it is not of the
    // enum's underlying type and must raise.
    const int64_t wide = 8;
    struct Case
    {
        Class* enumType;
        Object* value;
        const char* expected;
    };
    // Names are matched with their case, so "Struct" is found and "struct" is not. The last row
    // passes String, a class that is no enum, and expects an ArgumentException before any name
    // could count.
    const Case cases[] = {
        {targets, ValueBox(targets, &structValue), "True"},
        {targets, ValueBox(CoreClassNamed("Int32"), &structValue), "True"},
        {targets, ValueBox(CoreClassNamed("Int32"), &between), "False"},
        {targets, StringNew("Struct"), "True"},
        {targets, StringNew("struct"), "False"},
        {bigFlags, ValueBox(bigFlags, &far), "True"},
        {bigFlags, ValueBox(CoreClassNamed("Int64"), &nearFar), "False"},
        {bigFlags, ValueBox(CoreClassNamed("Int64"), &farLow), "True"},
        {targets, ValueBox(CoreClassNamed("Int64"), &wide), "[ArgumentException]"},
        {targets, nullptr, "[ArgumentNullException]"},
        {nullptr, StringNew("Struct"), "[ArgumentNullException]"},
        {CoreClassNamed("String"), StringNew("Length"), "[ArgumentException]"},
    };
    for (const Case& c : cases)
    {
        // The method takes a Type object, not the runtime's class pointer, hence the conversion.
        // The row without a class hands on null, to reach the check of the first argument.
        void* args[] = {c.enumType != nullptr ? ClassGetSystemType(c.enumType) : nullptr, c.value};
        EXPECT_EQ(c.expected, RunText(isDefined, nullptr, {args[0], args[1]})) << (c.enumType ? ClassGetName(c.enumType) : "null");
    }
}
