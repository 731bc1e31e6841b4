#pragma once
// printf-style formatting into engine strings, number formatting, byte counts and placeholders.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// Formats into a 10,240-byte buffer: longer results are cut to 10,239 characters.
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormat(const char* format, va_list args);

// Always zero-terminated (when size > 0); returns the smaller of size and the full text's length.
int SNPrintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VSNPrintf(char* buffer, size_t size, const char* format, va_list args);

core::string IntToString(int32_t value);            // "%i"
core::string UnsignedIntToString(uint32_t value);   // "%u"
core::string Int64ToString(int64_t value);          // "%lli"
core::string UInt64ToString(uint64_t value);        // "%llu"
core::string FloatToString(float value);            // "%f"

// "Unknown" below 0, then "B", "KB", "MB" and "GB" texts ("511 B", "0.5 KB", "0.5 MB", "0.50 GB").
core::string FormatBytes(int64_t bytes);

// Expands "{0}" ... "{9}" with the C-string arguments that follow (at most 10, ended by null).
// "{{" and "}}" give single braces; "{n}" without an argument n stays as it is; "{" followed by
// anything but a digit drops the text up to and including the next "}".
core::string FormatWithPlaceholders(const char* format, ...) __attribute__((sentinel));

// New strings with the label "String".
core::string Append(const char* a, const char* b);
core::string Append(const core::string& a, const char* b);
// a, the separator only when both a and b are non-empty, then b.
core::string Join(const core::string& a, const core::string& separator, const core::string& b);
