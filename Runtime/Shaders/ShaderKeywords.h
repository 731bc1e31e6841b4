#pragma once
// Shader keywords: one process-wide registry gives every keyword name a small index (0 to 255, in
// order of first registration, never reused), and a keyword combination is a fixed 256-bit set.
// Names are case-sensitive and ordered by their bytes (unsigned, a prefix before the longer name).
#include <cstdint>
#include <vector>

#include "Runtime/Utilities/CoreString.h"

enum
{
    kMaxShaderKeywords = 256,
    kShaderKeywordOverflowIndex = 255,
};

// The built-in keywords, registered first in this order; other code uses their indices as constants.
enum BuiltinShaderKeyword
{
    kShaderKeywordSpot = 0,
    kShaderKeywordDirectional = 1,
    kShaderKeywordShadowsDepth = 5,
    kShaderKeywordShadowsScreen = 6,
    kShaderKeywordShadowsCube = 7,
    kShaderKeywordShadowsSoft = 8,
    kShaderKeywordShadowsSplitSpheres = 9,
    kShaderKeywordShadowsSingleCascade = 10,
    kShaderKeywordFogLinear = 17,
    kShaderKeywordEditorVisualization = 33,
    kBuiltinShaderKeywordCount = 34,
};

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(int index) { words[index >> 6] |= uint64_t(1) << (index & 63); }
    void Disable(int index) { words[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    bool IsEnabled(int index) const { return (words[index >> 6] >> (index & 63)) & 1; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const;

    ShaderKeywordSet& operator|=(const ShaderKeywordSet& other)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= other.words[i];
        return *this;
    }
    ShaderKeywordSet& operator&=(const ShaderKeywordSet& other)
    {
        for (int i = 0; i < 4; ++i)
            words[i] &= other.words[i];
        return *this;
    }
};

inline bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
{
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] && a.words[3] == b.words[3];
}
inline bool operator!=(const ShaderKeywordSet& a, const ShaderKeywordSet& b) { return !(a == b); }
inline ShaderKeywordSet operator|(ShaderKeywordSet a, const ShaderKeywordSet& b) { return a |= b; }
inline ShaderKeywordSet operator&(ShaderKeywordSet a, const ShaderKeywordSet& b) { return a &= b; }

namespace ShaderKeywordMap
{
    // The index of the name, registering it when new (thread safe: two threads registering one name
    // get one index). With 256 names registered a new name is refused: 255, and once per name the
    // error listing every registered name.
    int Create(const char* name);
    // The registered name of the index; "" when no name has it. The text is the registry's.
    const char* GetKeywordName(int index);
    // The number of registered names.
    int GetCount();
}

// Start-up creates the registry with the 34 built-in names (nothing when it exists); clean-up frees
// it. Both run with the runtime initialisation passes.
void RegisterBuiltinShaderKeywords();
void CleanupShaderKeywordMap();

// Clears the set, then registers and sets every name of a text split at spaces (0x20 only; empty
// tokens are skipped).
void ParseShaderKeywordString(const char* text, ShaderKeywordSet& set);
// The names of the set's keywords, in byte order.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names);
// Those names joined with single spaces ("" for the empty set).
void ShaderKeywordSetToString(const ShaderKeywordSet& set, core::string& text);
// The names joined with single spaces in list order; the sorted form leaves the list as it was.
void JoinKeywordNames(const std::vector<core::string>& names, core::string& text);
void SortAndJoinKeywordNames(const std::vector<core::string>& names, core::string& text);
