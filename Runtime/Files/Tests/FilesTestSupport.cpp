/*
 * Prepares the surroundings that file-layer tests run in and gives them small helpers for writing
 * and reading files. The fixtures nest: the file system exists before the temporary folder, the
 * read manager starts after both, and teardown goes in reverse from the manager down. The plain
 * text helpers use C stdio, so they check the disk independently of the file system under test,
 * while the accessor helper goes through the registered handlers.
 */
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemHandler.h"
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/velto-files-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made != nullptr ? made : "/tmp";
}

// A non-zero result stops the walk.
static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    chmod(path, 0755);
    return remove(path);
}

TempFolder::~TempFolder()
{
    // The fallback folder is shared and must never be deleted. FTW_DEPTH visits contents before
    // their directory, and FTW_PHYS keeps the walk from following links.
    if (m_Path != "/tmp")
        nftw(m_Path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void FileSystemTest::SetUp()
{
    CreateFileSystem();
    temp = new TempFolder();
}

void FileSystemTest::TearDown()
{
    GetFileSystem()->SetCurrentDirectory("");
    DestroyFileSystem();
    delete temp;
}

void AsyncReadManagerTest::SetUp()
{
    FileSystemTest::SetUp();
    CreateAsyncReadManager();
}

void AsyncReadManagerTest::TearDown()
{
    DestroyAsyncReadManager();
    FileSystemTest::TearDown();
}

LogCapture::LogCapture()
{
    // Text still buffered from before would otherwise land in the capture.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
}

LogCapture::~LogCapture() { Text(); }

std::string LogCapture::Text()
{
    // Only the first call ends the capture; later ones return the stored text.
    if (!m_Done)
    {
        fflush(stdout);
        fflush(stderr);
        m_Text = ::testing::internal::GetCapturedStdout();
        (void)::testing::internal::GetCapturedStderr();
        m_Done = true;
    }
    return m_Text;
}

int LogCapture::Count(const std::string& text)
{
    const std::string all = Text();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

std::string ReadTextFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    std::string r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        r.append(buffer, n);
    fclose(f);
    return r;
}

std::string ReadAllThroughAccessor(const std::string& path)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), kFileOpenRead))
        return "<unopened>";
    std::string r(accessor.GetFileLength(), '\0');
    uint64_t got = 0;
    // An empty file skips the read, since reading at the end reports failure.
    if (!r.empty() && (!accessor.Read(r.size(), &r[0], &got) || got != r.size()))
        return "<short>";
    return r;
}
