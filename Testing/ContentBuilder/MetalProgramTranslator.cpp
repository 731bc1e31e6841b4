/*
 * Translates the OpenGL ES text of a shader variant into Metal source by working on the text,
 * without building a syntax tree. For each stage a StageTranslator runs the preprocessor with that
 * stage's define, cuts the result into top-level statements, sorts them into lists and writes the
 * Metal program from those lists. What GLSL keeps in globals moves into a VeltoContext structure,
 * which each translated function receives as its first argument. Constructs without a translation
 * make a step return false with an error text, which DeriveMetalProgram prefixes with the stage
 * and WithMetalPrograms prints.
 */
#include "Testing/ContentBuilder/MetalProgramTranslator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace contentbuilder
{
    namespace
    {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can have.
        bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

        // Text of nothing but blanks gives an empty string, which callers use as their test for
        // blank.
        std::string Trimmed(const std::string& text)
        {
            const size_t first = text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos)
                return {};
            const size_t last = text.find_last_not_of(" \t\r\n");
            return text.substr(first, last - first + 1);
        }

        // Extraction skips runs of blanks and line breaks, so no word is empty and a declaration
        // spread over several lines reads like one on a single line.
        std::vector<std::string> Words(const std::string& text)
        {
            std::vector<std::string> words;
            std::istringstream stream(text);
            for (std::string word; stream >> word;)
                words.push_back(word);
            return words;
        }

        // Splits at the separator outside brackets.
        std::vector<std::string> SplitOutside(const std::string& text, char separator)
        {
            std::vector<std::string> parts;
            std::string current;
            int depth = 0;
            // One depth serves the three bracket kinds. Splitting "a, f(b, c)" at ',' gives "a"
            // and " f(b, c)"; the parts keep their blanks, so callers trim them.
            for (char c : text)
            {
                if (c == '(' || c == '[' || c == '{')
                    ++depth;
                else if (c == ')' || c == ']' || c == '}')
                    --depth;
                if (c == separator && depth == 0)
                {
                    parts.push_back(current);
                    current.clear();
                }
                else
                    current += c;
            }
            // A blank tail is dropped, so "int a; int b;" split at ';' gives two parts and an
            // empty argument list gives none. A blank part in the middle is kept.
            if (!Trimmed(current).empty())
                parts.push_back(current);
            return parts;
        }

        // Replaces each whole word (not a member after '.') found in the table.
        std::string ReplaceWords(const std::string& text, const std::map<std::string, std::string>& table)
        {
            std::string out;
            out.reserve(text.size());
            for (size_t i = 0; i < text.size();)
            {
                // A word starts where the character before it cannot belong to one, so a table
                // entry "a" does not match inside "ba".
                if (IsIdentifierChar(text[i]) && (i == 0 || !IsIdentifierChar(text[i - 1])))
                {
                    size_t end = i;
                    while (end < text.size() && IsIdentifierChar(text[end]))
                        ++end;
                    const std::string word = text.substr(i, end - i);
                    // Blanks before the word are skipped to find a '.', so the member in "v .
                    // color" stays as it is even when "color" is in the table.
                    size_t before = i;
                    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
                        --before;
                    const bool member = before > 0 && text[before - 1] == '.';
                    const auto found = table.find(word);
                    out += found != table.end() && !member && !std::isdigit(static_cast<unsigned char>(word[0])) ? found->second : word;
                    // Continues behind the original word, and the replacement is not scanned
                    // again. A replacement that contains the word itself, such as "ctx.vin.x" for
                    // "x", therefore does not grow further.
                    i = end;
                }
                else
                    out += text[i++];
            }
            return out;
        }

        // Comments become spaces; line breaks stay.
        std::string StripComments(const std::string& text)
        {
            std::string out = text;
            for (size_t i = 0; i + 1 < out.size(); ++i)
            {
                // A line comment is blanked up to its line break but not including it, so a
                // directive on the next line still starts its own line.
                if (out[i] == '/' && out[i + 1] == '/')
                    for (; i < out.size() && out[i] != '\n'; ++i)
                        out[i] = ' ';
                else if (out[i] == '/' && out[i + 1] == '*')
                {
                    size_t j = i;
                    for (; j < out.size() && !(j > i + 1 && out[j - 1] == '*' && out[j] == '/'); ++j)
                        if (out[j] != '\n')
                            out[j] = ' ';
                    if (j < out.size())
                        out[j] = ' ';
                    i = j;
                }
            }
            return out;
        }

        // ---- The preprocessor: object-like defines and the conditional directives ----

        class Preprocessor
        {
        public:
            // The table given here is the starting state, and Run changes it as it meets
            // directives, so one object is meant for one text.
            explicit Preprocessor(std::map<std::string, std::string> defines) : m_Defines(std::move(defines)) {}

            // The text with its directives applied; the defines the text makes are kept apart.
            bool Run(const std::string& text, std::string& out, std::vector<std::pair<std::string, std::string>>& madeDefines, std::string& error)
            {
                // One entry for each open conditional; the last one decides whether the current
                // line is kept.
                struct Level
                {
                    // Whether lines of the current branch are kept.
                    bool active;
                    // Whether an earlier or the current branch had a true condition, which keeps
                    // later branches shut.
                    bool taken;
                    // Whether the surrounding text is kept; without it an #else inside a skipped
                    // region would switch its lines on.
                    bool parentActive;
                };
                std::vector<Level> levels;
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);)
                {
                    const std::string trimmed = Trimmed(line);
                    const bool active = levels.empty() || levels.back().active;
                    if (trimmed.empty() || trimmed[0] != '#')
                    {
                        // Kept lines are passed on without expanding macros. The defines are
                        // reported separately, and Emit writes them into the Metal source for its
                        // compiler to expand.
                        if (active)
                            out += line + "\n";
                        continue;
                    }
                    // Trimming after the '#' accepts "#  define" as well as "#define".
                    std::string directive = Trimmed(trimmed.substr(1));
                    size_t nameEnd = 0;
                    while (nameEnd < directive.size() && IsIdentifierChar(directive[nameEnd]))
                        ++nameEnd;
                    const std::string name = directive.substr(0, nameEnd);
                    const std::string rest = Trimmed(directive.substr(nameEnd));
                    if (name == "ifdef" || name == "ifndef" || name == "if")
                    {
                        bool value = false;
                        if (name == "if")
                        {
                            if (!Evaluate(rest, value, error))
                                return false;
                        }
                        else
                            value = (m_Defines.count(rest) != 0) == (name == "ifdef");
                        // An entry is pushed inside skipped regions too, so that the matching
                        // #endif removes the right one. A condition there is still evaluated and
                        // can still fail.
                        levels.push_back({active && value, value, active});
                    }
                    else if (name == "elif")
                    {
                        if (levels.empty())
                            return Fail(error, "#elif without #if");
                        bool value = false;
                        if (!Evaluate(rest, value, error))
                            return false;
                        Level& level = levels.back();
                        // For "#if 0", "#elif 1", "#elif 1" the first #elif becomes active and
                        // sets taken, so the second stays off although its condition is true.
                        level.active = level.parentActive && !level.taken && value;
                        level.taken = level.taken || value;
                    }
                    else if (name == "else")
                    {
                        if (levels.empty())
                            return Fail(error, "#else without #if");
                        Level& level = levels.back();
                        // Active when the surroundings are kept and no branch before it was taken.
                        level.active = level.parentActive && !level.taken;
                        level.taken = true;
                    }
                    else if (name == "endif")
                    {
                        if (levels.empty())
                            return Fail(error, "#endif without #if");
                        levels.pop_back();
                    }
                    else if (!active)
                        continue;
                    else if (name == "define")
                    {
                        // Reached in kept regions alone, because the test before it skips other
                        // directives when inactive. A define in a skipped branch thus neither
                        // enters the table nor is reported.
                        size_t end = 0;
                        while (end < rest.size() && IsIdentifierChar(rest[end]))
                            ++end;
                        // A parenthesis directly after the name makes a macro with parameters,
                        // which is refused. "#define F (1)" has a blank there and is an ordinary
                        // define with the value "(1)".
                        if (end < rest.size() && rest[end] == '(')
                            return Fail(error, "function-like macro " + rest.substr(0, end));
                        const std::string defined = rest.substr(0, end);
                        const std::string value = Trimmed(rest.substr(end));
                        // The table serves later conditions, where a new value replaces the old
                        // one. The list below keeps each definition in order, for writing them out
                        // again.
                        m_Defines[defined] = value;
                        madeDefines.emplace_back(defined, value);
                    }
                    else if (name == "undef")
                        m_Defines.erase(rest);
                    else if (name == "version" || name == "extension" || name == "pragma" || name == "line")
                        continue;
                    else
                        return Fail(error, "the directive #" + name);
                }
                // An entry left over means that a conditional was still open at the end of the
                // text.
                if (!levels.empty())
                    return Fail(error, "#if without #endif");
                return true;
            }

        private:
            static bool Fail(std::string& error, const std::string& what)
            {
                error = what;
                return false;
            }

            // Integers, names (their defined value, else 0), defined(), !, comparisons, && and ||.
            bool Evaluate(const std::string& expression, bool& value, std::string& error)
            {
                // Conditions are cut into tokens first and then parsed by recursive descent: Or
                // calls And, And calls Comparison, Comparison calls Unary, so the operators bind
                // tighter in that order.
                m_Tokens.clear();
                for (size_t i = 0; i < expression.size();)
                {
                    const char c = expression[i];
                    if (std::isspace(static_cast<unsigned char>(c)))
                        ++i;
                    else if (IsIdentifierChar(c))
                    {
                        size_t end = i;
                        // Numbers and names are read by the same rule; Unary tells them apart by
                        // their first character.
                        while (end < expression.size() && IsIdentifierChar(expression[end]))
                            ++end;
                        m_Tokens.push_back(expression.substr(i, end - i));
                        i = end;
                    }
                    else if (i + 1 < expression.size() && (expression.compare(i, 2, "&&") == 0 || expression.compare(i, 2, "||") == 0 ||
                                                           expression.compare(i, 2, "==") == 0 || expression.compare(i, 2, "!=") == 0 ||
                                                           expression.compare(i, 2, "<=") == 0 || expression.compare(i, 2, ">=") == 0))
                    {
                        // Two-character operators are tried before single characters, so "<=" does
                        // not become "<" and "=".
                        m_Tokens.push_back(expression.substr(i, 2));
                        i += 2;
                    }
                    else
                    {
                        m_Tokens.push_back(std::string(1, c));
                        ++i;
                    }
                }
                m_At = 0;
                m_Error.clear();
                const long result = Or();
                // Tokens left over are an error too. "A + 1" stops at "+", which no level handles,
                // so arithmetic is refused instead of being half read. The caller's value is
                // untouched on failure.
                if (!m_Error.empty() || m_At != m_Tokens.size())
                    return Fail(error, "the condition '" + expression + "'" + (m_Error.empty() ? "" : ": " + m_Error));
                value = result != 0;
                return true;
            }

            const std::string& Peek() const
            {
                // Stands for the end of the tokens. Tokens have at least one character, so it
                // cannot be mistaken for one, and being static it can be returned by reference.
                static const std::string s_End;
                return m_At < m_Tokens.size() ? m_Tokens[m_At] : s_End;
            }
            long Or()
            {
                long value = And();
                while (Peek() == "||")
                {
                    ++m_At;
                    // The right side is parsed whatever the left side is, since its tokens have to
                    // be consumed; the same goes for &&.
                    const long right = And();
                    value = (value != 0 || right != 0) ? 1 : 0;
                }
                return value;
            }
            long And()
            {
                long value = Comparison();
                while (Peek() == "&&")
                {
                    ++m_At;
                    const long right = Comparison();
                    value = (value != 0 && right != 0) ? 1 : 0;
                }
                return value;
            }
            long Comparison()
            {
                long value = Unary();
                // The six comparisons share one level and run from left to right: "3 > 2 == 1"
                // first gives 1 and then compares 1 == 1.
                for (;;)
                {
                    const std::string op = Peek();
                    if (op != "==" && op != "!=" && op != "<" && op != ">" && op != "<=" && op != ">=")
                        return value;
                    ++m_At;
                    const long right = Unary();
                    value = op == "==" ? value == right : op == "!=" ? value != right : op == "<" ? value < right : op == ">" ? value > right
                                                                                   : op == "<=" ? value <= right : value >= right;
                }
            }
            long Unary()
            {
                const std::string token = Peek();
                if (token == "!")
                {
                    // Calls itself, so "!!A" works, and "!A == 1" means "(!A) == 1" because the
                    // comparison is one level up.
                    ++m_At;
                    return Unary() == 0 ? 1 : 0;
                }
                if (token == "(")
                {
                    ++m_At;
                    const long value = Or();
                    if (Peek() != ")")
                        m_Error = "unbalanced '('";
                    // The position may move past the last token when the parenthesis is missing.
                    // Peek tolerates that, and the recorded error makes Evaluate fail.
                    ++m_At;
                    return value;
                }
                if (token == "defined")
                {
                    ++m_At;
                    // Both "defined X" and "defined(X)" are accepted. The name is looked up
                    // directly, so a define with the value 0 still counts as defined.
                    const bool parenthesis = Peek() == "(";
                    if (parenthesis)
                        ++m_At;
                    const bool defined = m_Defines.count(Peek()) != 0;
                    ++m_At;
                    if (parenthesis)
                    {
                        if (Peek() != ")")
                            m_Error = "unbalanced 'defined('";
                        ++m_At;
                    }
                    return defined ? 1 : 0;
                }
                if (token.empty())
                {
                    // The expression ended where an operand was expected, as in "A &&".
                    m_Error = "a value is missing";
                    return 0;
                }
                ++m_At;
                if (std::isdigit(static_cast<unsigned char>(token[0])))
                    return std::strtol(token.c_str(), nullptr, 0);
                if (IsIdentifierChar(token[0]))
                {
                    // An undefined name or one without a value counts as 0. A value is read as a
                    // number and not looked up again, so a define that names another define does
                    // not lead to that one's number.
                    const auto found = m_Defines.find(token);
                    return found == m_Defines.end() || found->second.empty() ? 0 : std::strtol(found->second.c_str(), nullptr, 0);
                }
                m_Error = "the token '" + token + "'";
                return 0;
            }

            // Survives from one condition to the next, whereas the three members after it are
            // reset for each condition.
            std::map<std::string, std::string> m_Defines;
            std::vector<std::string> m_Tokens;
            size_t m_At = 0;
            std::string m_Error;
        };

        // ---- Declarations ----

        struct Declaration
        {
            // The words in front of the type, plus the marker "block", which ParseDeclaration adds
            // for std140 and std430 layouts.
            std::set<std::string> qualifiers;
            std::string type;
            std::string name;
            std::string arraySuffix;  // "[N]" or empty
            std::string initializer;
            // Stays -1 when no location is written; Emit then uses colour 0 for a fragment output.
            int location = -1;
        };

        // Words that may stand in front of a type. The precision words are among them, so they do
        // not end up as part of the type.
        const std::set<std::string> kQualifiers = {"uniform", "in", "out", "inout", "flat", "smooth", "noperspective", "centroid", "const",
                                                   "highp", "mediump", "lowp", "invariant", "readonly", "writeonly", "coherent", "restrict", "buffer"};

        // One top-level declaration ("layout(location = 1) flat out highp vec4 v_Value[2] = ...").
        bool ParseDeclaration(std::string text, Declaration& out, std::string& error)
        {
            // Takes the pieces off in a fixed order: layout, initializer, array suffix, then
            // words. "flat out highp vec4 v_Value[2]" leaves the qualifiers flat, out and highp,
            // the type vec4, the name v_Value and the suffix "[2]".
            text = Trimmed(text);
            // The layout goes first because its "location = 1" contains an '=', which would
            // otherwise be taken for the start of an initializer.
            if (text.compare(0, 6, "layout") == 0)
            {
                const size_t open = text.find('('), close = text.find(')');
                if (open == std::string::npos || close == std::string::npos)
                {
                    error = "a layout qualifier without its parenthesis";
                    return false;
                }
                for (const std::string& item : SplitOutside(text.substr(open + 1, close - open - 1), ','))
                {
                    const size_t equals = item.find('=');
                    if (equals != std::string::npos && Trimmed(item.substr(0, equals)) == "location")
                        out.location = std::atoi(Trimmed(item.substr(equals + 1)).c_str());
                    else if (Trimmed(item).find("std430") != std::string::npos || Trimmed(item).find("std140") != std::string::npos)
                        out.qualifiers.insert("block");
                }
                text = Trimmed(text.substr(close + 1));
            }
            std::string initializer;
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
            {
                initializer = Trimmed(text.substr(equals + 1));
                text = Trimmed(text.substr(0, equals));
            }
            std::string arraySuffix;
            // Searched after the initializer is cut off, since that may contain brackets of its
            // own.
            const size_t bracket = text.find('[');
            if (bracket != std::string::npos)
            {
                arraySuffix = text.substr(bracket);
                text = Trimmed(text.substr(0, bracket));
            }
            std::vector<std::string> words = Words(text);
            std::vector<std::string> rest;
            for (const std::string& word : words)
            {
                // Qualifiers count just until the first other word; from there on the words are
                // the type and the name.
                if (kQualifiers.count(word) != 0 && rest.empty())
                    out.qualifiers.insert(word);
                else
                    rest.push_back(word);
            }
            // Exactly a type and a name must remain. "vec4[2] a" fails here, because cutting at
            // the bracket leaves a single word.
            if (rest.size() != 2)
            {
                error = "the declaration '" + text + "'";
                return false;
            }
            out.type = rest[0];
            out.name = rest[1];
            out.arraySuffix = arraySuffix;
            out.initializer = initializer;
            return true;
        }

        // Serves both MetalType and, through ReplaceWords, whole texts. The precision words map to
        // nothing and so vanish from the output.
        const std::map<std::string, std::string> kTypeNames = {
            {"vec2", "float2"}, {"vec3", "float3"}, {"vec4", "float4"}, {"ivec2", "int2"}, {"ivec3", "int3"}, {"ivec4", "int4"},
            {"uvec2", "uint2"}, {"uvec3", "uint3"}, {"uvec4", "uint4"}, {"bvec2", "bool2"}, {"bvec3", "bool3"}, {"bvec4", "bool4"},
            {"mat2", "float2x2"}, {"mat3", "float3x3"}, {"mat4", "float4x4"}, {"mat2x2", "float2x2"}, {"mat3x3", "float3x3"},
            {"mat4x4", "float4x4"}, {"highp", ""}, {"mediump", ""}, {"lowp", ""}};

        // Names outside the table, such as float or a structure's name, are the same in Metal and
        // pass through.
        std::string MetalType(const std::string& type)
        {
            const auto found = kTypeNames.find(type);
            return found != kTypeNames.end() ? found->second : type;
        }

        // The size and alignment of a constant-buffer member, with its parameter's components and rows.
        bool ConstantLayout(const std::string& metalType, uint32_t& size, uint32_t& alignment, int32_t& components, int32_t& rows)
        {
            // Rows stay 0 for scalars and vectors; float4x4 has 4. A float3 occupies 16 bytes like
            // a float4, so a float followed by a float3 lies at offsets 0 and 16. Types not
            // listed, among them float2x2 and float3x3, return false and make the translation
            // fail.
            rows = 0;
            if (metalType == "float" || metalType == "int" || metalType == "uint" || metalType == "bool")
                size = alignment = 4, components = 1;
            else if (metalType == "float2" || metalType == "int2" || metalType == "uint2")
                size = alignment = 8, components = 2;
            else if (metalType == "float3" || metalType == "int3" || metalType == "uint3")
                size = alignment = 16, components = 3;
            else if (metalType == "float4" || metalType == "int4" || metalType == "uint4")
                size = alignment = 16, components = 4;
            else if (metalType == "float4x4")
                size = 64, alignment = 16, components = 4, rows = 4;
            else
                return false;
            return true;
        }

        struct TextureUse
        {
            std::string name;
            std::string glslType;
            // A placeholder until Emit assigns the slot.
            int slot = 0;
        };

        const char* MetalTextureType(const std::string& glslType)
        {
            if (glslType == "samplerCube")
                return "texturecube<float>";
            if (glslType == "sampler3D")
                return "texture3d<float>";
            if (glslType == "sampler2DShadow")
                return "depth2d<float>";
            return "texture2d<float>";
        }

        int TextureDimension(const std::string& glslType) { return glslType == "samplerCube" ? 4 : glslType == "sampler3D" ? 3 : 2; }

        // The mesh channel an OpenGL ES vertex input binds to by its name, or -1.
        int ChannelOfInput(const std::string& name)
        {
            // Two naming styles lead to the same channel: "_glesVertex" and "in_POSITION0" are
            // both 0. Emit uses the number as the attribute index, so an entry here fixes how the
            // vertex data is bound.
            static const std::map<std::string, int> s_Channels = {
                {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesTANGENT", 2}, {"in_TANGENT0", 2},
                {"_glesColor", 3}, {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5}, {"in_TEXCOORD1", 5},
                {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7}, {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8},
                {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9}, {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10},
                {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11}};
            const auto found = s_Channels.find(name);
            return found != s_Channels.end() ? found->second : -1;
        }

        // ---- One stage ----

        class StageTranslator
        {
        public:
            // Keeps a reference to the variant, which has to outlive the translator. The lists
            // grow while translating and are not cleared, so each stage gets its own object.
            StageTranslator(const ShaderVariantDescription& variant, bool vertex) : m_Variant(variant), m_Vertex(vertex) {}

            bool Translate(MetalStageDescription& stage, std::vector<std::pair<int32_t, int32_t>>& channels, std::string& error)
            {
                // The program text holds both stages between conditionals; defining one of the two
                // names selects the stage.
                std::map<std::string, std::string> defines = {{m_Vertex ? "VERTEX" : "FRAGMENT", "1"}};
                std::string text;
                Preprocessor preprocessor(defines);
                if (!preprocessor.Run(StripComments(m_Variant.programText), text, m_Defines, error))
                    return false;
                if (!SplitTopLevel(text, error))
                    return false;
                // Statements are handled in source order. This matters for an instancing block,
                // whose structure must have been recorded before it.
                for (const std::string& statement : m_Statements)
                    if (!Classify(statement, error))
                        return false;
                // Checked before Emit, whose entry point calls the translated main.
                if (!m_HasMain)
                {
                    error = std::string("no main function in the ") + (m_Vertex ? "vertex" : "fragment") + " stage";
                    return false;
                }
                return Emit(stage, channels, error);
            }

        private:
            // Cuts the text into functions, which end with '}', and other statements, which end
            // with ';'. Classify depends on that last character to tell them apart.
            bool SplitTopLevel(const std::string& text, std::string& error)
            {
                std::string current;
                int depth = 0;
                for (char c : text)
                {
                    current += c;
                    if (c == '{')
                        ++depth;
                    else if (c == '}')
                    {
                        // A closing brace without an opening one is reported at once, as the depth
                        // would be wrong from there on.
                        if (--depth < 0)
                        {
                            error = "an unbalanced '}'";
                            return false;
                        }
                        // A function's parameters close right before its body; structures and
                        // blocks run on to their semicolon.
                        const std::string trimmed = Trimmed(current);
                        // The text before the first brace decides: "void main()" ends with ')' and
                        // closes here, while "struct A" does not and is collected up to its ';'.
                        const std::string head = Trimmed(trimmed.substr(0, trimmed.find('{')));
                        if (depth == 0 && !head.empty() && head.back() == ')')
                        {
                            m_Statements.push_back(trimmed);
                            current.clear();
                        }
                    }
                    else if (c == ';' && depth == 0)
                    {
                        // The semicolon is taken off to see whether anything is left, so a stray
                        // ';' after a function adds no statement; it is put back for the rest.
                        const std::string trimmed = Trimmed(current.substr(0, current.size() - 1));
                        if (!trimmed.empty())
                            m_Statements.push_back(trimmed + ";");
                        current.clear();
                    }
                }
                // Anything unfinished at the end is an error: an open brace or a statement without
                // its semicolon.
                if (depth != 0 || !Trimmed(current).empty())
                {
                    error = "text after the last declaration";
                    return false;
                }
                return true;
            }

            // The order of the tests matters. Storage and instancing blocks are picked out first,
            // then other uniform blocks are refused, and after that a closing '}' can be taken as
            // the end of a function.
            bool Classify(const std::string& statement, std::string& error)
            {
                // Without a brace, find returns npos and the words of the whole statement are
                // taken.
                const std::vector<std::string> beforeBrace = Words(statement.substr(0, statement.find('{')));
                if (statement.find('{') != std::string::npos && std::find(beforeBrace.begin(), beforeBrace.end(), "buffer") != beforeBrace.end())
                    return AddStorageBlock(statement, error);
                if (statement.find('{') != std::string::npos && std::find(beforeBrace.begin(), beforeBrace.end(), "uniform") != beforeBrace.end() &&
                    beforeBrace.back().compare(0, 15, "VeltoInstancing") == 0)
                    return AddInstancingBlock(statement, error);
                if (!beforeBrace.empty() && beforeBrace[0] == "uniform" && statement.find('{') != std::string::npos)
                {
                    error = "the block '" + beforeBrace.back() + "' (uniform blocks have no Metal form here)";
                    return false;
                }
                if (statement.back() == '}')
                {
                    // A function: its head up to the parameters' parenthesis.
                    const size_t open = statement.find('(');
                    const std::vector<std::string> head = Words(statement.substr(0, open));
                    // A function needs at least a return type and a name before its parenthesis.
                    if (head.size() < 2)
                    {
                        error = "the function '" + statement.substr(0, open) + "'";
                        return false;
                    }
                    // Names other than main are remembered, because calls to them must pass the
                    // context along.
                    const std::string name = head.back();
                    if (name == "main")
                        m_HasMain = true;
                    else
                        m_Functions.insert(name);
                    // Kept in source order, so a function defined before its use is also written
                    // before it in the Metal source.
                    m_FunctionTexts.push_back(statement);
                    return true;
                }
                std::string body = statement.substr(0, statement.size() - 1);
                const std::vector<std::string> words = Words(body);
                if (words.empty())
                    return true;
                // Default precision statements are dropped; the precision words themselves are
                // removed elsewhere.
                if (words[0] == "precision")
                    return true;
                if (words[0] == "struct")
                {
                    // Type names are replaced throughout the structure's text, so its members
                    // already have Metal types when Emit writes it.
                    m_Structs.push_back(ReplaceWords(body, kTypeNames) + ";");
                    // Its members (type, name), for the layout of an instancing block of them.
                    const size_t open = body.find('{'), close = body.rfind('}');
                    if (words.size() > 1 && open != std::string::npos && close != std::string::npos && close > open)
                    {
                        // The name may touch the brace: "struct Foo{" gives the word "Foo{", which
                        // is cut at the brace.
                        std::vector<std::pair<std::string, std::string>>& members = m_StructMembers[Trimmed(words[1].substr(0, words[1].find('{')))];
                        for (const std::string& item : SplitOutside(body.substr(open + 1, close - open - 1), ';'))
                        {
                            std::vector<std::string> parts;
                            for (const std::string& word : Words(item))
                                if (word != "highp" && word != "mediump" && word != "lowp")
                                    parts.push_back(word);
                            // A plain "vec4 a" is stored as a type and a name. A list such as
                            // "vec4 a, b" has three words and is stored with an empty type, which
                            // Emit refuses if an instancing block uses the structure; elsewhere it
                            // does no harm.
                            if (parts.size() == 2)
                                members.push_back({parts[0], parts[1]});
                            else if (!parts.empty())
                                members.push_back({"", Trimmed(item)});
                        }
                    }
                    return true;
                }
                if (body.find('{') != std::string::npos)
                {
                    error = "the block '" + words[0] + " " + (words.size() > 1 ? words[1] : "") + "' (uniform blocks have no Metal form here)";
                    return false;
                }
                // A list ("uniform vec4 a, b;") shares the first item's qualifiers and type.
                const std::vector<std::string> parts = SplitOutside(body, ',');
                Declaration first;
                for (size_t k = 0; k < parts.size(); ++k)
                {
                    // For "uniform vec4 a, b" the second part is parsed as "vec4 b", and then
                    // receives the qualifiers and location of the first. Its own array suffix and
                    // initializer are kept.
                    Declaration declaration;
                    if (!ParseDeclaration(k == 0 ? parts[k] : first.type + " " + parts[k], declaration, error))
                        return false;
                    if (k == 0)
                        first = declaration;
                    else
                    {
                        declaration.qualifiers = first.qualifiers;
                        declaration.location = first.location;
                    }
                    // A block layout on a declaration without a body has no translation and is
                    // reported by name.
                    if (declaration.qualifiers.count("block") != 0 || declaration.qualifiers.count("buffer") != 0)
                    {
                        error = "the storage block '" + declaration.name + "'";
                        return false;
                    }
                    Add(declaration);
                }
                return true;
            }

            // "layout(std430, binding = N) [readonly] buffer Name { T member[]; } instance;": one
            // runtime-sized array, read through a device pointer at buffer index 16 + N (past the
            // constant buffer and the vertex streams).
            bool AddStorageBlock(const std::string& statement, std::string& error)
            {
                // The block is taken apart by its outer braces: the head has the binding and name,
                // the inside the member, and the text behind it the instance name.
                const size_t open = statement.find('{'), close = statement.rfind('}');
                const std::string head = statement.substr(0, open);
                // Without a binding the block counts as binding 0; "binding = 2" leads to buffer
                // index 18.
                int binding = 0;
                const size_t at = head.find("binding");
                if (at != std::string::npos)
                    binding = std::atoi(head.c_str() + head.find('=', at) + 1);
                const std::vector<std::string> headWords = Words(head);
                const std::vector<std::string> members = SplitOutside(statement.substr(open + 1, close - open - 1), ';');
                std::string instance = Trimmed(statement.substr(close + 1));
                if (!instance.empty() && instance.back() == ';')
                    instance = Trimmed(instance.substr(0, instance.size() - 1));
                std::vector<std::string> member;
                // Precision words are skipped, so "highp uint data[]" and "uint data[]" both leave
                // the type and "data[]".
                if (members.size() == 1)
                    for (const std::string& word : Words(members[0]))
                        if (word != "highp" && word != "mediump" && word != "lowp")
                            member.push_back(word);
                // Three characters are the least for a one-letter name with "[]". Bindings from 0
                // to 14 give buffer indices 16 to 30, the end of Metal's buffer argument table.
                if (member.size() != 2 || member[1].size() < 3 || member[1].compare(member[1].size() - 2, 2, "[]") != 0 || instance.empty() ||
                    binding < 0 || binding > 14)
                {
                    error = "the storage block '" + headWords.back() + "' (one runtime-sized array and an instance name are read here)";
                    return false;
                }
                StorageBlock block;
                block.name = headWords.back();
                block.instance = instance;
                // The element type is renamed here already, because Emit puts it into pointer
                // types without looking it up again.
                block.elementType = MetalType(member[0]);
                block.member = member[1].substr(0, member[1].size() - 2);
                block.readOnly = std::find(headWords.begin(), headWords.end(), "readonly") != headWords.end();
                block.index = 16 + binding;
                m_Blocks.push_back(block);
                return true;
            }

            // "layout(std140) uniform VeltoInstancing_Name { Struct member[N]; };": the per-instance
            // array of an instanced draw, read through its own constant buffer at buffer index 15.
            bool AddInstancingBlock(const std::string& statement, std::string& error)
            {
                const size_t open = statement.find('{'), close = statement.rfind('}');
                const std::vector<std::string> headWords = Words(statement.substr(0, open));
                const std::vector<std::string> members = SplitOutside(statement.substr(open + 1, close - open - 1), ';');
                std::vector<std::string> member;
                if (members.size() == 1)
                    for (const std::string& word : Words(members[0]))
                        if (word != "highp" && word != "mediump" && word != "lowp")
                            member.push_back(word);
                // The count is read behind the bracket: "member[2]" gives 2. A named constant
                // reads as 0 and is refused below, so the count has to be a literal number.
                const size_t bracket = member.size() == 2 ? member[1].find('[') : std::string::npos;
                const int elements = bracket != std::string::npos ? std::atoi(member[1].c_str() + bracket + 1) : 0;
                const std::string after = Trimmed(statement.substr(close + 1));
                // The structure must have been declared earlier in the text, since its members
                // determine the layout. A second block is refused because the buffer index is
                // fixed.
                if (member.size() != 2 || elements <= 0 || m_StructMembers.count(member[0]) == 0 || !m_InstancingBlocks.empty() ||
                    (!after.empty() && after != ";"))
                {
                    error = "the instancing block '" + headWords.back() + "' (one array of a structure and no instance name are read here, one block a stage)";
                    return false;
                }
                InstancingBlock block;
                block.name = headWords.back();
                block.structType = member[0];
                block.member = member[1].substr(0, bracket);
                block.elements = elements;
                m_InstancingBlocks.push_back(block);
                return true;
            }

            // Sorts a declaration by its role in this stage. Outputs of the vertex stage and
            // inputs of the fragment stage both land in m_Varyings, so the same code writes the
            // structure between the stages on either side.
            void Add(const Declaration& declaration)
            {
                const std::set<std::string>& q = declaration.qualifiers;
                if (q.count("uniform") != 0)
                {
                    // Samplers are kept apart from the other uniforms: they become texture and
                    // sampler arguments, not members of the constant buffer.
                    if (declaration.type.compare(0, 7, "sampler") == 0)
                        m_Textures.push_back({declaration.name, declaration.type, 0});
                    else
                        m_Uniforms.push_back(declaration);
                }
                else if (q.count("in") != 0)
                    (m_Vertex ? m_Inputs : m_Varyings).push_back(declaration);
                else if (q.count("out") != 0)
                    (m_Vertex ? m_Varyings : m_Outputs).push_back(declaration);
                else if (q.count("const") != 0)
                    m_Constants.push_back(declaration);
                else
                    m_Globals.push_back(declaration);
            }

            // Rewrites the calls whose form differs in Metal; arguments are rewritten first.
            std::string RewriteCalls(const std::string& text) const
            {
                // Expects text whose names ReplaceWords has already replaced, and copies
                // everything that is not a call to be rewritten.
                std::string out;
                for (size_t i = 0; i < text.size();)
                {
                    if (!(IsIdentifierChar(text[i]) && (i == 0 || !IsIdentifierChar(text[i - 1]))))
                    {
                        out += text[i++];
                        continue;
                    }
                    size_t end = i;
                    while (end < text.size() && IsIdentifierChar(text[end]))
                        ++end;
                    const std::string word = text.substr(i, end - i);
                    size_t open = end;
                    while (open < text.size() && (text[open] == ' ' || text[open] == '\t'))
                        ++open;
                    // A word after a '.' is a member and not a function, whatever its name is.
                    const bool member = !out.empty() && out.back() == '.';
                    // The word must be followed by a parenthesis, so a variable that shares a name
                    // with a listed function is left alone.
                    if (open >= text.size() || text[open] != '(' || member || !Rewrites(word))
                    {
                        out += word;
                        i = end;
                        continue;
                    }
                    int depth = 0;
                    size_t close = open;
                    // Finds the parenthesis that closes this call, counting nested ones.
                    for (; close < text.size(); ++close)
                    {
                        depth += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
                        if (depth == 0)
                            break;
                    }
                    std::vector<std::string> arguments;
                    for (const std::string& argument : SplitOutside(text.substr(open + 1, close - open - 1), ','))
                        arguments.push_back(Trimmed(RewriteCalls(argument)));
                    out += Call(word, arguments);
                    i = close + 1;
                }
                return out;
            }

            bool Rewrites(const std::string& word) const
            {
                // The list holds "float3x3" and not "mat3", because type names are already
                // replaced when calls are rewritten.
                static const std::set<std::string> s_Calls = {"texture", "textureLod", "textureSize", "texelFetch", "mod", "atan", "dFdx", "dFdy",
                                                              "inversesqrt", "inverse", "float3x3", "floatBitsToUint", "uintBitsToFloat",
                                                              "floatBitsToInt", "intBitsToFloat"};
                return s_Calls.count(word) != 0 || m_Functions.count(word) != 0;
            }

            // Null means that the name is no sampler of this stage, and the call is then not
            // treated as a texture call.
            const TextureUse* FindTexture(const std::string& name) const
            {
                for (const TextureUse& texture : m_Textures)
                    if (texture.name == name)
                        return &texture;
                return nullptr;
            }

            std::string Call(const std::string& name, const std::vector<std::string>& a) const
            {
                // Joins the arguments from the given position on with commas.
                auto joined = [&](size_t from) {
                    std::string list;
                    for (size_t k = from; k < a.size(); ++k)
                        list += (k > from ? ", " : "") + a[k];
                    return list;
                };
                // Samplers are not in NameTable, so the first argument still has its GLSL name
                // here, and the "ctx." prefix is added by this method instead.
                const TextureUse* texture = a.empty() ? nullptr : FindTexture(a[0]);
                const std::string t = "ctx." + (a.empty() ? std::string() : a[0]);
                const std::string s = "ctx.sampler_" + (a.empty() ? std::string() : a[0]);
                if (texture != nullptr && name == "texture" && a.size() >= 2)
                {
                    // A shadow lookup passes the reference depth in the coordinate's third
                    // component; Metal takes it as a separate argument.
                    if (texture->glslType == "sampler2DShadow")
                        return t + ".sample_compare(" + s + ", (" + a[1] + ").xy, (" + a[1] + ").z)";
                    // A third argument is a level-of-detail bias: texture(_MainTex, uv, b) becomes
                    // ctx._MainTex.sample(ctx.sampler__MainTex, uv, bias(b)).
                    return t + ".sample(" + s + ", " + a[1] + (a.size() > 2 ? ", bias(" + a[2] + ")" : "") + ")";
                }
                if (texture != nullptr && name == "textureLod" && a.size() == 3)
                    return t + ".sample(" + s + ", " + a[1] + ", level(" + a[2] + "))";
                if (texture != nullptr && name == "textureSize" && a.size() == 2)
                {
                    // Metal asks for each dimension separately and returns unsigned values, while
                    // GLSL gives a signed vector, hence the int3 or int2 around them.
                    if (texture->glslType == "sampler3D")
                        return "int3(" + t + ".get_width(" + a[1] + "), " + t + ".get_height(" + a[1] + "), " + t + ".get_depth(" + a[1] + "))";
                    return "int2(" + t + ".get_width(" + a[1] + "), " + t + ".get_height(" + a[1] + "))";
                }
                if (texture != nullptr && name == "texelFetch" && a.size() == 3)
                    return t + ".read(uint2(" + a[1] + "), uint(" + a[2] + "))";
                // Metal's fmod truncates where GLSL's mod floors: mod(-1, 3) is 2, but fmod gives
                // -1. A helper therefore keeps the GLSL result.
                if (name == "mod")
                    return "velto_mod(" + joined(0) + ")";
                // Just the form with two arguments changes its name; atan with one argument falls
                // through to the last line unchanged.
                if (name == "atan" && a.size() == 2)
                    return "atan2(" + joined(0) + ")";
                if (name == "dFdx" || name == "dFdy")
                    return std::string(name == "dFdx" ? "dfdx(" : "dfdy(") + joined(0) + ")";
                if (name == "inversesqrt")
                    return "rsqrt(" + joined(0) + ")";
                if (name == "inverse")
                    return "velto_inverse(" + joined(0) + ")";
                // The bit casts of scalars.
                if (name == "floatBitsToUint" || name == "floatBitsToInt" || name == "uintBitsToFloat" || name == "intBitsToFloat")
                {
                    const char* type = name == "floatBitsToUint" ? "uint" : name == "floatBitsToInt" ? "int" : "float";
                    return std::string("as_type<") + type + ">(" + joined(0) + ")";
                }
                // Metal does not build a float3x3 from a float4x4, so the single-argument form
                // goes to a helper. Constructors with columns or scalars are left as they are.
                if (name == "float3x3" && a.size() == 1)
                    return "velto_float3x3(" + a[0] + ")";
                // The program's own functions take the context first: f(x) becomes f(ctx, x), and
                // f() becomes f(ctx).
                if (m_Functions.count(name) != 0)
                    return name + "(ctx" + (a.empty() ? std::string() : ", " + joined(0)) + ")";
                return name + "(" + joined(0) + ")";
            }

            // A function's head with the context first and Metal parameter forms.
            std::string RewriteHead(const std::string& head) const
            {
                // "float f(out vec3 n, float x)" becomes "float f(thread VeltoContext& ctx, thread
                // float3& n, float x)". The context argument must match the one that Call adds.
                const size_t open = head.find('('), close = head.rfind(')');
                std::vector<std::string> words;
                for (const std::string& word : Words(head.substr(0, open)))
                    if (word != "highp" && word != "mediump" && word != "lowp")
                        words.push_back(word);
                // The shader's main becomes an ordinary function, which the entry point written by
                // Emit calls.
                const std::string name = words.back() == "main" ? "velto_main" : words.back();
                std::string result = MetalType(words.front()) + " " + name + "(thread VeltoContext& ctx";
                for (const std::string& parameter : SplitOutside(head.substr(open + 1, close - open - 1), ','))
                {
                    std::vector<std::string> parts = Words(parameter);
                    // An empty list and "(void)" both mean no parameters besides the context.
                    if (parts.empty() || (parts.size() == 1 && parts[0] == "void"))
                        continue;
                    bool reference = false, constant = false;
                    std::vector<std::string> kept;
                    for (const std::string& part : parts)
                    {
                        // GLSL copies out and inout values back on return; a reference into thread
                        // memory gives the function access to the caller's variable.
                        if (part == "out" || part == "inout")
                            reference = true;
                        else if (part == "const")
                            constant = true;
                        else if (part != "in" && part != "highp" && part != "mediump" && part != "lowp")
                            kept.push_back(part);
                    }
                    if (kept.size() != 2)
                        continue;
                    result += std::string(", ") + (constant ? "const " : "") + (reference ? "thread " : "") + MetalType(kept[0]) + (reference ? "& " : " ") +
                              kept[1];
                }
                return result + ")";
            }

            std::map<std::string, std::string> NameTable() const
            {
                // Starts from the type names, so one pass over a function body replaces types and
                // stage variables together. The texts must match the members that Emit gives the
                // context.
                std::map<std::string, std::string> table = kTypeNames;
                for (const Declaration& uniform : m_Uniforms)
                    table[uniform.name] = "ctx.globals->" + uniform.name;
                for (const Declaration& input : m_Inputs)
                    table[input.name] = "ctx.vin." + input.name;
                // The same varying is written through the vertex output and read through the
                // fragment input.
                for (const Declaration& varying : m_Varyings)
                    table[varying.name] = (m_Vertex ? "ctx.vout." : "ctx.fin.") + varying.name;
                for (const Declaration& output : m_Outputs)
                    table[output.name] = "ctx.fout." + output.name;
                for (const Declaration& global : m_Globals)
                    table[global.name] = "ctx." + global.name;
                for (const StorageBlock& block : m_Blocks)
                    table[block.instance] = "ctx." + block.instance;
                // The block has no instance name in GLSL, so its member is used bare and is led to
                // the block's pointer.
                for (const InstancingBlock& block : m_InstancingBlocks)
                    table[block.member] = "ctx." + block.name + "->" + block.member;
                table["gl_Position"] = "ctx.vout.velto_Position";
                table["gl_FragCoord"] = "ctx.fin.velto_Position";
                table["gl_FragDepth"] = "ctx.fout.velto_Depth";
                // GLSL's ids are signed and Metal's are unsigned, so the conversion keeps signed
                // arithmetic in the shader.
                table["gl_VertexID"] = "int(ctx.vertexID)";
                table["gl_InstanceID"] = "int(ctx.instanceID)";
                table["gl_FrontFacing"] = "ctx.frontFacing";
                // The statement becomes a call; the semicolon behind it in the text stays.
                table["discard"] = "discard_fragment()";
                return table;
            }

            // Writes the source from top to bottom so that things are declared before they are
            // used: defines, helpers, structures, buffers, stage inputs and outputs, context,
            // constants, functions, entry point. The stage description is filled along the way, so
            // names, offsets and indices there agree with the text.
            bool Emit(MetalStageDescription& stage, std::vector<std::pair<int32_t, int32_t>>& channels, std::string& error)
            {
                const std::string stageName = m_Vertex ? "vertex" : "fragment";
                std::string source = "#include <metal_stdlib>\nusing namespace metal;\n";
                // The preprocessor did not expand the program's own defines, so they are repeated
                // here for the function bodies that use them.
                for (const auto& define : m_Defines)
                    if (define.first != "VERTEX" && define.first != "FRAGMENT")
                        source += "#define " + define.first + (define.second.empty() ? "" : " " + define.second) + "\n";
                // The two template types let mod take a vector and a scalar, as GLSL allows. The
                // second velto_float3x3 accepts a matrix that is 3x3 already, because Call cannot
                // see the argument's type.
                source +=
                    "template<class T, class U> T velto_mod(T x, U y) { return x - y * floor(x / y); }\n"
                    "inline float3x3 velto_float3x3(float4x4 m) { return float3x3(m[0].xyz, m[1].xyz, m[2].xyz); }\n"
                    "inline float3x3 velto_float3x3(float3x3 m) { return m; }\n";
                // Metal has no inverse function. The helper takes the determinant of the 3x3
                // matrix left without column c and row k, gives it the checkerboard sign, stores
                // it transposed and divides by the determinant. It is written just when a function
                // body uses the word.
                if (UsesWord("inverse"))
                    source +=
                        "inline float4x4 velto_inverse(float4x4 m)\n"
                        "{\n"
                        "    float4x4 r;\n"
                        "    for (int c = 0; c < 4; ++c)\n"
                        "        for (int k = 0; k < 4; ++k)\n"
                        "        {\n"
                        "            float3x3 minor;\n"
                        "            for (int i = 0, mi = 0; i < 4; ++i)\n"
                        "            {\n"
                        "                if (i == c) continue;\n"
                        "                for (int j = 0, mj = 0; j < 4; ++j)\n"
                        "                    if (j != k) minor[mi][mj++] = m[i][j];\n"
                        "                ++mi;\n"
                        "            }\n"
                        "            r[k][c] = (((c + k) & 1) ? -1.0 : 1.0) * determinant(minor);\n"
                        "        }\n"
                        "    return r / determinant(m);\n"
                        "}\n";
                for (const std::string& structure : m_Structs)
                    source += structure + "\n";

                // The constant buffer, in declaration order.
                const std::string bufferName = m_Vertex ? "VGlobals" : "FGlobals";
                // Without uniforms there is no structure, no buffer argument and no globals member
                // in the context; the three places test the same condition.
                if (!m_Uniforms.empty())
                {
                    stage.constantBuffer = bufferName;
                    stage.bufferIndex = 0;
                    source += "struct " + bufferName + "\n{\n";
                    uint32_t offset = 0;
                    for (const Declaration& uniform : m_Uniforms)
                    {
                        const std::string type = MetalType(uniform.type);
                        uint32_t size = 0, alignment = 0;
                        int32_t components = 0, rows = 0;
                        int32_t elements = 0;
                        if (!uniform.arraySuffix.empty())
                            elements = std::atoi(uniform.arraySuffix.c_str() + 1);
                        if (!ConstantLayout(type, size, alignment, components, rows) || (!uniform.arraySuffix.empty() && elements <= 0))
                        {
                            error = "the uniform '" + uniform.type + " " + uniform.name + uniform.arraySuffix + "'";
                            return false;
                        }
                        // Rounds up to the next multiple of the alignment, which works because
                        // alignments are powers of two: offset 20 at alignment 16 becomes 32. A
                        // float, a vec3 and a float thus lie at 0, 16 and 32.
                        offset = (offset + alignment - 1) & ~(alignment - 1);
                        // Parameters are written as floats; integer uniforms are read as floats too.
                        std::string stored = type;
                        // The component count gives the float type of the same width: int3 becomes
                        // float3 and a single int or bool becomes float, so the offsets do not
                        // change.
                        if (type.compare(0, 3, "int") == 0 || type.compare(0, 4, "uint") == 0 || type == "bool")
                            stored = "float" + std::string(components > 1 ? std::to_string(components) : "");
                        // Array elements take whole 16-byte slots.
                        if (elements > 0)
                            size = (size + 15u) & ~15u, alignment = 16;
                        offset = (offset + alignment - 1) & ~(alignment - 1);
                        source += "    " + stored + " " + uniform.name + uniform.arraySuffix + ";\n";
                        stage.parameters.push_back({uniform.name, int32_t(offset), components, rows, elements});
                        offset += size * uint32_t(std::max(1, elements));
                    }
                    source += "};\n";
                }

                // The instancing block: the structure's members at Metal's alignments, the structure
                // rounded up to its largest alignment.
                for (const InstancingBlock& block : m_InstancingBlocks)
                {
                    MetalStructBufferDescription buffer;
                    buffer.name = block.name;
                    buffer.bufferIndex = kInstancingBufferIndex;
                    buffer.structName = block.member;
                    buffer.arraySize = block.elements;
                    // The alignment starts at 4, the smallest that ConstantLayout gives.
                    uint32_t offset = 0, largest = 4;
                    for (const auto& [glslType, name] : m_StructMembers[block.structType])
                    {
                        const std::string type = MetalType(glslType);
                        uint32_t size = 0, alignment = 0;
                        int32_t components = 0, rows = 0;
                        // Just float types are accepted here. An empty type marks a member that
                        // Classify could not read as a type and a name.
                        if (glslType.empty() || type.compare(0, 5, "float") != 0 || !ConstantLayout(type, size, alignment, components, rows))
                        {
                            error = "the member '" + glslType + " " + name + "' of the instancing block '" + block.name + "'";
                            return false;
                        }
                        offset = (offset + alignment - 1) & ~(alignment - 1);
                        buffer.members.push_back({name, int32_t(offset), components, rows, 0});
                        offset += size;
                        largest = std::max(largest, alignment);
                    }
                    // Array elements must each start aligned, so the stride is rounded up: a mat4
                    // and a float end at 68, which becomes 80 at alignment 16.
                    buffer.stride = int32_t((offset + largest - 1) & ~(largest - 1));
                    stage.structBuffers.push_back(buffer);
                    // The array is wrapped in a structure of its own, so the context can point to
                    // the whole block and reach an element through the member's name.
                    source += "struct " + block.name + "_Block\n{\n    " + block.structType + " " + block.member + "[" + std::to_string(block.elements) +
                              "];\n};\n";
                }

                // Vertex inputs by mesh channel.
                if (m_Vertex)
                {
                    source += "struct VertexIn\n{\n";
                    for (const Declaration& input : m_Inputs)
                    {
                        // The channel serves as attribute index and as both halves of the channel
                        // pair: in_TEXCOORD0 is attribute 4 with the pair {4, 4}. An input that no
                        // channel feeds is an error.
                        const int channel = ChannelOfInput(input.name);
                        if (channel < 0)
                        {
                            error = "the vertex input '" + input.name + "' (no mesh channel binds to it)";
                            return false;
                        }
                        source += "    " + MetalType(input.type) + " " + input.name + " [[attribute(" + std::to_string(channel) + ")]];\n";
                        channels.push_back({channel, channel});
                    }
                    source += "};\n";
                }
                // Written for both stages: the vertex function returns it and the fragment
                // function receives it. The varyings keep their GLSL names on both sides.
                source += "struct VertexOut\n{\n    float4 velto_Position [[position]];\n";
                for (const Declaration& varying : m_Varyings)
                {
                    const std::string interpolation = varying.qualifiers.count("flat") != 0       ? " [[flat]]"
                                                      : varying.qualifiers.count("centroid") != 0 ? " [[centroid_perspective]]"
                                                                                                 : "";
                    source += "    " + MetalType(varying.type) + " " + varying.name + varying.arraySuffix + interpolation + ";\n";
                }
                source += "};\n";
                // Looked up in the function texts because gl_FragDepth is built in and has no
                // declaration among the outputs.
                bool writesDepth = false;
                for (const std::string& function : m_FunctionTexts)
                    writesDepth = writesDepth || function.find("gl_FragDepth") != std::string::npos;
                if (!m_Vertex)
                {
                    source += "struct FragmentOut\n{\n";
                    // An output without a location has -1, and the maximum turns that into colour
                    // 0.
                    for (const Declaration& output : m_Outputs)
                        source += "    " + MetalType(output.type) + " " + output.name + " [[color(" + std::to_string(std::max(0, output.location)) + ")]];\n";
                    if (writesDepth)
                        source += "    float velto_Depth [[depth(any)]];\n";
                    // Keeps the structure from being empty when the shader writes neither a colour
                    // nor a depth.
                    if (m_Outputs.empty() && !writesDepth)
                        source += "    float4 velto_Unused [[color(0)]];\n";
                    source += "};\n";
                }

                // Textures at the slots the variant gives them.
                const std::map<std::string, std::string> names = NameTable();
                std::string usedText;
                for (const std::string& function : m_FunctionTexts)
                    usedText += function + "\n";
                std::vector<TextureUse> bound;
                // Works on a copy, because the slot is set for this output and m_Textures is still
                // searched by name.
                for (TextureUse texture : m_Textures)
                {
                    // Replaces the name by a marker character and looks for the marker, which
                    // tests for the whole word. Samplers that no function mentions get no argument
                    // and no entry in the stage.
                    if (ReplaceWords(usedText, {{texture.name, "\x01"}}).find('\x01') == std::string::npos)
                        continue;
                    bool found = false;
                    for (const ShaderTextureDescription& described : m_Variant.textures)
                        if (described.name == texture.name)
                        {
                            texture.slot = described.slot;
                            found = true;
                        }
                    // A sampler the variant does not place takes the first slot no other texture has.
                    if (!found)
                    {
                        // Collects the slots the variant gives out and those already assigned in
                        // this loop. With 0 and 2 described, the first unplaced sampler gets 1 and
                        // the next one 3.
                        std::set<int> taken;
                        for (const ShaderTextureDescription& described : m_Variant.textures)
                            taken.insert(described.slot);
                        for (const TextureUse& placed : bound)
                            taken.insert(placed.slot);
                        for (const TextureUse& other : m_Textures)
                            for (const ShaderTextureDescription& described : m_Variant.textures)
                                if (described.name == other.name)
                                    taken.insert(described.slot);
                        texture.slot = 0;
                        while (taken.count(texture.slot) != 0)
                            ++texture.slot;
                    }
                    bound.push_back(texture);
                    stage.textures.push_back({texture.name, texture.slot, TextureDimension(texture.glslType)});
                }

                // The structure holds just a pointer, so "instance.member[i]" in the shader keeps
                // its form and indexes device memory.
                for (const StorageBlock& block : m_Blocks)
                    source += "struct " + block.name + "_Block\n{\n    device " + (block.readOnly ? "const " : "") + block.elementType + "* " + block.member +
                              ";\n};\n";
                // The context every function reads the stage through.
                source += "struct VeltoContext\n{\n";
                std::string initializer;
                // Adds a member and its value together. The context is initialised by position, so
                // the values must come in the same order as the members.
                auto member = [&](const std::string& declaration, const std::string& value) {
                    source += "    " + declaration + ";\n";
                    initializer += (initializer.empty() ? "" : ", ") + value;
                };
                std::string parameters;
                // Adds one argument to the entry point, with a comma when others precede it.
                auto parameter = [&](const std::string& text) { parameters += (parameters.empty() ? "" : ", ") + text; };
                if (m_Vertex)
                {
                    // Without vertex inputs there is no stage_in argument, so the empty structure
                    // is initialised in place.
                    member("VertexIn vin", m_Inputs.empty() ? "{}" : "vin");
                    member("VertexOut vout", "{}");
                    if (!m_Inputs.empty())
                        parameter("VertexIn vin [[stage_in]]");
                }
                else
                {
                    member("VertexOut fin", "fin");
                    member("FragmentOut fout", "{}");
                    parameter("VertexOut fin [[stage_in]]");
                }
                if (!m_Uniforms.empty())
                {
                    // The entry point receives a reference and the context keeps its address,
                    // since an aggregate can be copied with a pointer in it; NameTable writes
                    // "globals->" to match.
                    member("constant " + bufferName + "* globals", "&globals");
                    parameter("constant " + bufferName + "& globals [[buffer(0)]]");
                }
                for (const InstancingBlock& block : m_InstancingBlocks)
                {
                    const std::string argument = "velto_instancing" + std::to_string(kInstancingBufferIndex);
                    member("constant " + block.name + "_Block* " + block.name, "&" + argument);
                    parameter("constant " + block.name + "_Block& " + argument + " [[buffer(" + std::to_string(kInstancingBufferIndex) + ")]]");
                }
                for (const TextureUse& texture : bound)
                {
                    // The context members are named after the texture and the arguments after the
                    // slot. Call finds the members, and the slot appears in the argument's
                    // attribute.
                    const std::string slot = std::to_string(texture.slot);
                    member(std::string(MetalTextureType(texture.glslType)) + " " + texture.name, "velto_texture" + slot);
                    member("sampler sampler_" + texture.name, "velto_sampler" + slot);
                    parameter(std::string(MetalTextureType(texture.glslType)) + " velto_texture" + slot + " [[texture(" + slot + ")]]");
                    parameter("sampler velto_sampler" + slot + " [[sampler(" + slot + ")]]");
                }
                for (const Declaration& global : m_Globals)
                    member(MetalType(global.type) + " " + global.name + global.arraySuffix, "{}");
                for (const StorageBlock& block : m_Blocks)
                {
                    const std::string pointer = std::string("device ") + (block.readOnly ? "const " : "") + block.elementType + "*";
                    // A block with binding 2 has index 18, so its argument is "velto_buffer18" at
                    // buffer(18).
                    const std::string argument = "velto_buffer" + std::to_string(block.index);
                    // The Metal device binds a compute buffer from the start of its storage, where
                    // its 4-byte counter word lies in front of the elements.
                    const std::string bytes = std::string("device ") + (block.readOnly ? "const " : "") + "uchar*";
                    member(block.name + "_Block " + block.instance,
                           "{reinterpret_cast<" + pointer + ">(reinterpret_cast<" + bytes + ">(" + argument + ") + 4)}");
                    parameter(pointer + " " + argument + " [[buffer(" + std::to_string(block.index) + ")]]");
                    stage.buffers.push_back({block.name, block.index});
                }
                if (m_Vertex)
                {
                    // These ids exist in the vertex stage alone, as the facing flag does in the
                    // fragment stage; NameTable refers to them by these names.
                    member("uint vertexID", "vertexID");
                    member("uint instanceID", "instanceID");
                    parameter("uint vertexID [[vertex_id]]");
                    parameter("uint instanceID [[instance_id]]");
                }
                else
                {
                    member("bool frontFacing", "frontFacing");
                    parameter("bool frontFacing [[front_facing]]");
                }
                source += "};\n";

                // Constants stay at program scope, where no context exists, so just the type names
                // are replaced in their initializers. They are not in NameTable, and function
                // bodies go on using their plain names.
                for (const Declaration& constant : m_Constants)
                    source += "constant " + MetalType(constant.type) + " " + constant.name + constant.arraySuffix +
                              (constant.initializer.empty() ? "" : " = " + RewriteCalls(ReplaceWords(constant.initializer, kTypeNames))) + ";\n";
                for (const std::string& function : m_FunctionTexts)
                {
                    // Searches for the parenthesis that closes the parameter list, so that the
                    // head and the body can be rewritten by different rules.
                    const size_t open = function.find('(');
                    int depth = 0;
                    size_t close = open;
                    for (; close < function.size(); ++close)
                    {
                        depth += function[close] == '(' ? 1 : function[close] == ')' ? -1 : 0;
                        if (depth == 0)
                            break;
                    }
                    const std::string head = RewriteHead(function.substr(0, close + 1));
                    // Names are replaced before calls are rewritten, because Rewrites looks for
                    // "float3x3" and not for "mat3".
                    const std::string body = RewriteCalls(ReplaceWords(function.substr(close + 1), names));
                    source += head + body + "\n";
                }
                // The entry point gathers its arguments in a context, runs the shader's main on it
                // and returns the output structure that main filled.
                source += stageName + (m_Vertex ? " VertexOut" : " FragmentOut") + " xlatMtlMain(" + parameters + ")\n{\n";
                source += "    VeltoContext ctx = {" + initializer + "};\n";
                source += "    velto_main(ctx);\n";
                source += std::string("    return ctx.") + (m_Vertex ? "vout" : "fout") + ";\n}\n";
                stage.source = source;
                // Both stages use the same entry name; each has its own source text.
                stage.entryName = "xlatMtlMain";
                return true;
            }

            // Tests whole words in the function bodies, with the same marker method as for the
            // samplers.
            bool UsesWord(const std::string& word) const
            {
                for (const std::string& function : m_FunctionTexts)
                    if (ReplaceWords(function, {{word, "\x01"}}).find('\x01') != std::string::npos)
                        return true;
                return false;
            }

            const ShaderVariantDescription& m_Variant;
            const bool m_Vertex;
            // The program's own defines in the order met, for writing them out again.
            std::vector<std::pair<std::string, std::string>> m_Defines;
            // The top-level statements in source order, filled by SplitTopLevel and read by
            // Classify.
            std::vector<std::string> m_Statements;
            std::vector<std::string> m_Structs;
            std::vector<std::string> m_FunctionTexts;
            // The program's functions except main; calls to these receive the context.
            std::set<std::string> m_Functions;
            // The declarations by role, each list in source order. The order of m_Uniforms
            // determines the offsets in the constant buffer.
            std::vector<Declaration> m_Uniforms, m_Inputs, m_Varyings, m_Outputs, m_Constants, m_Globals;
            std::vector<TextureUse> m_Textures;
            // A storage buffer with one runtime-sized array; the element type is already a Metal
            // name.
            struct StorageBlock
            {
                std::string name, instance, elementType, member;
                bool readOnly = false;
                int index = 16;
            };
            std::vector<StorageBlock> m_Blocks;
            // Structures' members (type, name) by structure name.
            std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_StructMembers;
            // The per-instance array; the structure's name is the key into m_StructMembers.
            struct InstancingBlock
            {
                std::string name, structType, member;
                int elements = 0;
            };
            // Holds at most one entry, which AddInstancingBlock ensures.
            std::vector<InstancingBlock> m_InstancingBlocks;
            // Lies just below 16, where the indices of the storage blocks begin, so the two cannot
            // collide.
            static constexpr int kInstancingBufferIndex = 15;
            bool m_HasMain = false;
        };
    }

    // Translates the same program text twice, once for each stage. On failure the result may be
    // partly filled, so callers should use it just when this returns true.
    bool DeriveMetalProgram(const ShaderVariantDescription& variant, DerivedMetalProgram& out, std::string& error)
    {
        // Clears what an earlier call left, since the translation appends to the lists in the
        // result.
        out = DerivedMetalProgram();
        std::vector<std::pair<int32_t, int32_t>> unused;
        StageTranslator vertex(variant, true);
        if (!vertex.Translate(out.vertex, out.channels, error))
        {
            error = "vertex stage: " + error;
            return false;
        }
        StageTranslator fragment(variant, false);
        // Just the vertex stage has mesh channels, so the fragment stage gets a list that is
        // thrown away.
        if (!fragment.Translate(out.fragment, unused, error))
        {
            error = "fragment stage: " + error;
            return false;
        }
        return true;
    }

    // Works on a copy and returns it, leaving the given description as it was. A variant that
    // cannot be translated is printed to stderr and stays without a Metal program, while the
    // others go on.
    ShaderAssetDescription WithMetalPrograms(const ShaderAssetDescription& description)
    {
        ShaderAssetDescription result = description;
        for (ShaderSubShaderDescription& subShader : result.subShaders)
            for (ShaderPassDescription& pass : subShader.passes)
                for (ShaderVariantDescription& variant : pass.variants)
                {
                    // A variant that already has a Metal program keeps it.
                    if (variant.HasMetal())
                        continue;
                    DerivedMetalProgram derived;
                    std::string error;
                    if (!DeriveMetalProgram(variant, derived, error))
                    {
                        std::fprintf(stderr, "Shader '%s', pass '%s': no Metal program: %s\n", description.name.c_str(), pass.name.c_str(), error.c_str());
                        continue;
                    }
                    // Copied just after both stages succeeded, so a variant does not end up with
                    // one translated stage.
                    variant.metalVertex = derived.vertex;
                    variant.metalFragment = derived.fragment;
                    variant.metalChannels = derived.channels;
                }
        // The platform is listed once, even if the description named it already, and whether or
        // not each variant could be translated.
        if (std::find(result.platforms.begin(), result.platforms.end(), kMetalShaderPlatform) == result.platforms.end())
            result.platforms.push_back(kMetalShaderPlatform);
        return result;
    }
}
