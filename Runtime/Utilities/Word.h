#pragma once
// Parsing numbers from text, hex conversion, comparison, prefix and suffix tests, trimming and
// splitting. Parsing never fails: it stops at the first character it cannot use.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

// Skips white space (blank, \t, \n, \v, \f, \r), takes an optional sign and the decimal digits up
// to the first non-digit; 0 when nothing is left. Values beyond the type wrap around.
int32_t StringToInt(const char* text);
int32_t StringToInt(const core::string& text);
// The same, but a leading "-" gives 0.
uint64_t StringToUInt64(const char* text);
uint64_t StringToUInt64(const core::string& text);

// Optional sign, integer digits, optional "." and fraction digits. outConsumed (may be null)
// receives the number of characters used, the "." included when present.
float SimpleStringToFloat(const char* text, int* outConsumed = nullptr);

// Each pair of characters gives one byte (digits and letters of either case, not validated).
void HexStringToBytes(const char* text, size_t byteCount, void* outBytes);
// Two lower-case hex digits per byte into outText (2 × count characters, no terminator).
void BytesToHex(const void* bytes, size_t count, char* outText);

// <0, 0, >0. StrCmp compares bytes unsigned; the others fold only A to Z.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);

// ASCII decimal digit, whatever the locale.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWith(const core::string& text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWith(const core::string& text, const char* suffix);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);

// The text between the first and the last character not in the set; empty when there is none.
core::string Trim(const core::string& text, const char* set = " \t");

// Splits at the separator, dropping empty parts. With maxParts > 0 the last allowed part is the
// rest of the text from the next non-separator character on (so maxParts 1 gives the whole
// string); 0 or less means no limit.
void Split(const core::string& text, char separator, std::vector<core::string>& outParts, int maxParts = 0);
