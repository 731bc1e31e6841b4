/*
 * Declares the helpers that join, split and rebase path strings. Those that work on core::string
 * return a new value, while ConvertSeparatorsToSlashes edits the caller's buffer in place and
 * accepts null.
 */
#pragma once
// Path strings: "/" is the only separator. Pure string operations; nothing here touches files.
#include "Runtime/Utilities/CoreString.h"

core::string AppendPathName(const core::string& a, const core::string& b);
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
core::string GetPathNameExtension(const core::string& path);
core::string DeletePathNameExtension(const core::string& path);
core::string GetLastPathNameComponent(const core::string& path);
core::string DeleteLastPathNameComponent(const core::string& path);
core::string GetPathWithoutFirstComponent(const core::string& path);
core::string StripLeadingSlash(const core::string& path);
void ConvertSeparatorsToSlashes(char* path);
core::string SkipPathPrefix(const core::string& path, const char* prefix, size_t prefixLength, bool matchAtStart);
// Backslashes in all three arguments become slashes first, so mixed separators do not disturb the
// join.
core::string ReplacePathPrefix(const core::string& path, const core::string& oldBase, const core::string& newBase);
inline bool IsPathSeparator(char c) { return c == '/'; }
