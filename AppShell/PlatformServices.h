#pragma once
// Small platform services the engine reaches through the shell: the system copy buffer behind the
// scripts' clipboard, and opening a URL. (The record a managed unhandled exception leaves is the
// system calls' own: Runtime/Export/System/ApplicationCalls.h.)
#include <string>

// The clipboard's text (the desktop's while a display runs video, else this process's); an empty
// clipboard answers "".
std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const char* text);

// Whether the text is a URL the desktop can be asked to open: a scheme (a letter, then letters,
// digits, "+", "-" or "."), ":", then at least one character, with no control characters or spaces.
bool IsOpenableURL(const char* url);
// Asks the desktop to open the URL; a text that does not parse as a URL opens nothing. No result.
void OpenURL(const char* url);
