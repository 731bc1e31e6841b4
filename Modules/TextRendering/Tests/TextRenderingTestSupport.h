#pragma once
// What the text tests share: the object model with the text module's classes (the environment in
// TextRenderingTestSupport.cpp) and a recorder of logged messages.
#include <string>

// Collects the text of every message printed while it lives.
class TextLogRecorder
{
public:
    TextLogRecorder();
    ~TextLogRecorder();
    TextLogRecorder(const TextLogRecorder&) = delete;
    TextLogRecorder& operator=(const TextLogRecorder&) = delete;

    // How often the text occurs in what was printed.
    size_t Count(const std::string& text) const;
    const std::string& Text() const;
    void Clear();
};
