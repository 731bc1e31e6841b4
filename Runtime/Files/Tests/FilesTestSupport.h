#pragma once
// Shared pieces of the file-layer tests: a temporary folder, a file system for the test's lifetime,
// and a capture of what the log printed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Files/FileSystem.h"

class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
private:
    std::string m_Path;
};

// Creates the file system and a temporary folder; destroys both afterwards.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    FileSystem& FS() { return *GetFileSystem(); }
    TempFolder* temp = nullptr;
};

// A FileSystemTest that also runs the asynchronous read manager.
class AsyncReadManagerTest : public FileSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// The log's lines printed between construction and Text(): standard output, which every line
// reaches (standard error, which errors also reach, is held back and left out, so that each line
// counts once).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::string Text();
    bool Contains(const std::string& text) { return Text().find(text) != std::string::npos; }
    int Count(const std::string& text);
private:
    bool m_Done = false;
    std::string m_Text;
};

[[nodiscard]] bool WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
std::string ReadAllThroughAccessor(const std::string& path);
