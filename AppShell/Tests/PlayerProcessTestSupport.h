#pragma once
// Running the real player executable from a test: its output and exit code, with an empty HOME of
// its own and the environment variables named in `unset` removed; a hung one is killed after ten minutes.
// The executable is VELTO_PLAYER_EXECUTABLE, defined by the test target.
#include <algorithm>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/BaseObject.h"

struct PlayerRun
{
    int exitCode = -1;
    std::string output;
};

// The fixed frame time the process tests run the player at, the game's 50 frames a second: engine
// times, delta times, fixed steps and what a numbered frame shows then come out the same on a quiet
// and on a fully loaded machine.
inline constexpr const char* kTestFrameTime = "0.02";
// The random seed the process tests start the player with unless they give their own: with the
// fixed frame time a run repeats, so a test asserts the one outcome its seed and its input give.
inline constexpr const char* kTestRandomSeed = "1";

// The screen of a game process test whose checks read the log, the stored files and the visible
// texts, not the scene's pixels: half the virtual screen (the canvas scales with it, and the texts'
// rectangles and the script's points are fractions of the screen), the game's cameras drawing at
// 0.125 of it, the lowest scale the player takes (the HUD and the texts stay at the screen's size,
// and the scene is drawn through every pass of the look all the same). The software rasteriser's
// cost of a game frame is mostly its pixels: a frame of a run costs it about three fifths of one
// with the cameras at 0.35 of that screen.
#define VELTO_TEXT_SCREEN_SIZE "375x667"
#define VELTO_TEXT_SCREEN_SCALE "0.125"
inline constexpr const char* kTextScreenSize = VELTO_TEXT_SCREEN_SIZE;
inline constexpr const char* kTextScreenScale = VELTO_TEXT_SCREEN_SCALE;
// The two as the player's arguments, for a shell command.
inline constexpr const char* kTextScreenArguments = "--screen " VELTO_TEXT_SCREEN_SIZE " --resolution-scale " VELTO_TEXT_SCREEN_SCALE;

// Reads what the child writes to readEnd until the pipe closes, killing the child when the limit
// passes first, then closes readEnd and waits for the child: its wait status, or -1. whileRunning,
// when given, is called between reads (about ten times a second at the least); usage, when given,
// receives the child's resource use.
inline int ReadChildUntilItEnds(pid_t pid, int readEnd, std::chrono::seconds limit, std::string& output,
                                const std::function<void()>& whileRunning = {}, rusage* usage = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            break;
        }
        if (whileRunning)
            whileRunning();
        pollfd readable{readEnd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(readEnd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        output.append(buffer, size_t(count));
    }
    close(readEnd);
    int status = 0;
    rusage ignored{};
    return wait4(pid, &status, 0, usage != nullptr ? usage : &ignored) == pid ? status : -1;
}

// A started player: its process and the read end of its joined standard output and error.
struct StartedPlayer
{
    pid_t pid = -1;
    int readEnd = -1;
};

// Starts the player with the arguments, at the tests' fixed frame time and seed unless they give
// their own --frame-time or --random-seed, in the home, with the named variables removed from its environment and SDL's dummy
// sound device; pid -1 when it could not be started.
inline StartedPlayer StartPlayer(std::vector<std::string> arguments, const std::string& home, const std::vector<std::string>& unset = {})
{
    if (std::find(arguments.begin(), arguments.end(), "--frame-time") == arguments.end())
        arguments.insert(arguments.begin(), {"--frame-time", kTestFrameTime});
    if (std::find(arguments.begin(), arguments.end(), "--random-seed") == arguments.end())
        arguments.insert(arguments.begin(), {"--random-seed", kTestRandomSeed});
    arguments.insert(arguments.begin(), VELTO_PLAYER_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    StartedPlayer started;
    int ends[2];
    if (pipe(ends) != 0)
        return started;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[0]);
        close(ends[1]);
        for (const std::string& name : unset)
            unsetenv(name.c_str());
        setenv("HOME", home.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0)
    {
        close(ends[0]);
        return started;
    }
    started.pid = pid;
    started.readEnd = ends[0];
    return started;
}

// Runs the player with the arguments, at the tests' fixed frame time and seed unless they give their
// own --frame-time or --random-seed. whileRunning, when given, sees the output so far between reads (a test that waits
// for a server or a file to have something before it lets the player go on or end).
inline PlayerRun RunPlayer(std::vector<std::string> arguments, const std::string& home, const std::vector<std::string>& unset = {},
                           const std::function<void(const std::string& output)>& whileRunning = {})
{
    PlayerRun run;
    const StartedPlayer player = StartPlayer(std::move(arguments), home, unset);
    if (player.pid < 0)
        return run;
    // A hung player is ended after 25 minutes (within the test's own 30): a long run of the game on
    // a fully loaded machine has taken more than ten.
    std::function<void()> watch;
    if (whileRunning)
        watch = [&] { whileRunning(run.output); };
    const int status = ReadChildUntilItEnds(player.pid, player.readEnd, std::chrono::minutes(25), run.output, watch);
    if (status != -1 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// The text of the player preferences files a run stored under the home ("" when there is none).
inline std::string StoredPreferences(const std::filesystem::path& home)
{
    std::string text;
    if (!std::filesystem::exists(home))
        return text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.is_regular_file() && entry.path().extension() == ".prefs")
        {
            std::ifstream file(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    return text;
}

// A shell command line's output (standard error included) and exit code.
inline PlayerRun RunShellCommand(const std::string& command)
{
    PlayerRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#ifdef VELTO_XVFB_RUN
// The shell's start of a player command line in the given home: headless (no display variables)
// or under xvfb-run, at the tests' fixed frame time and seed (a later --frame-time or --random-seed
// replaces them); the caller appends the player's arguments.
inline std::string PlayerShellPrefix(const std::string& home, bool inWindow)
{
    std::string command = "HOME='" + home + "' SDL_AUDIODRIVER=dummy ";
    command += inWindow ? std::string(VELTO_XVFB_RUN) + " -a -s '-screen 0 1280x1024x24' " : std::string("env -u DISPLAY -u WAYLAND_DISPLAY ");
    return command + VELTO_PLAYER_EXECUTABLE + " --frame-time " + kTestFrameTime + " --random-seed " + kTestRandomSeed;
}

// The player run through the shell with the given arguments, in a home of its own named by tag,
// removed afterwards.
inline PlayerRun RunPlayerInShell(const std::string& arguments, bool inWindow, const std::string& tag)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    PlayerRun run = RunShellCommand(PlayerShellPrefix(home.string(), inWindow) + " " + arguments);
    std::filesystem::remove_all(home);
    return run;
}
#endif

// A fresh folder for one test's files, under the test's temporary directory and named by the tag
// and this process ("velto-<tag>-<pid>"), with an empty player home "home" in it.
inline std::filesystem::path FreshTestFolder(const std::string& tag)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    return folder;
}

// ---- The player driven by an input script (--input-script) ----
// Writes the script's text to "input-script.txt" in the folder and runs the player on the bundle with
// it, headless, in a fresh home "home" in the folder, at the tests' fixed frame time unless the
// further arguments give their own --frame-time.
inline PlayerRun RunPlayerWithInputScript(const std::string& bundle, const std::string& script, const std::filesystem::path& folder,
                                          std::vector<std::string> arguments = {})
{
    const std::filesystem::path home = folder / "home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::filesystem::path file = folder / "input-script.txt";
    std::ofstream(file, std::ios::binary) << script;
    arguments.insert(arguments.begin(), {"--bundle", bundle, "--input-script", file.string()});
    return RunPlayer(std::move(arguments), home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
}

// A UI text a script's "texts" step printed: its words and its rectangle in fractions of the screen
// from the top left.
struct ScriptedText
{
    std::string words;
    float x = 0, y = 0, width = 0, height = 0;
    float size = 0;  // its font's size on the screen, a fraction of the screen's height
    bool cut = false;  // listed as cut: its words do not all show in its rect
    float CentreX() const { return x + width * 0.5f; }
    float CentreY() const { return y + height * 0.5f; }
};

// Every "texts" step's listing in a run's output, in order.
inline std::vector<std::vector<ScriptedText>> ScriptedTextListings(const std::string& output)
{
    std::vector<std::vector<ScriptedText>> listings;
    std::istringstream lines(output);
    bool inListing = false;
    const std::string textPrefix = "Input script: text \"";
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind(textPrefix, 0) == 0)
        {
            if (!inListing)
                listings.emplace_back();
            inListing = true;
            const size_t close = line.rfind("\" at (");
            if (close == std::string::npos || close < textPrefix.size())
                continue;
            ScriptedText text;
            text.words = line.substr(textPrefix.size(), close - textPrefix.size());
            const std::string cutMark = " cut";
            text.cut = line.size() >= cutMark.size() && line.compare(line.size() - cutMark.size(), cutMark.size(), cutMark) == 0;
            if (std::sscanf(line.c_str() + close, "\" at (%f, %f, %f, %f) size %f", &text.x, &text.y, &text.width, &text.height, &text.size) >= 4)
                listings.back().push_back(text);
            continue;
        }
        if (line == "Input script: texts end")
        {
            if (!inListing)
                listings.emplace_back();  // nothing visible
            inListing = false;
        }
    }
    return listings;
}

// The first text of the listing whose words hold part; null when none does.
inline const ScriptedText* FindScriptedText(const std::vector<ScriptedText>& listing, const std::string& part)
{
    for (const ScriptedText& text : listing)
        if (text.words.find(part) != std::string::npos)
            return &text;
    return nullptr;
}

// How often part occurs in text, without overlaps (a log line printed once counts once).
inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The first line of a run's output naming a shader compiler platform a shader's blob lacks (the
// blob has no programs for the device the run draws on), or empty.
inline std::string MissingShaderPlatformLine(const std::string& output)
{
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (line.find("shader compiler platform") != std::string::npos && line.find("is not available") != std::string::npos)
            return line;
    return {};
}

// The lines of a game run's output that report an error, an exception, a failure or a missing
// script or type. The graphics driver's extension list (it names extensions such as
// "GL_KHR_no_error") is skipped, and so is the platform's report that remote notifications cannot
// be registered for: no push service answers on this machine, and the game asks for them at start.
inline std::vector<std::string> GameRunErrorLines(const std::string& output)
{
    std::vector<std::string> errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("GL_", 0) == 0 || line == "Failed to register for remote notifications:")
            continue;
        for (const char* word : {"Error", "error", "Exception", "Failed", "Unable to find", "missing", "Missing"})
            if (line.find(word) != std::string::npos)
            {
                errors.push_back(line);
                break;
            }
    }
    return errors;
}

// The screen point a test script logged as "<prefix><name> at X,Y"; false when it logged none.
inline bool LoggedScreenPoint(const std::string& output, const std::string& prefix, const char* name, int& x, int& y)
{
    const std::string logged = prefix + name + " at ";
    const size_t at = output.find(logged);
    return at != std::string::npos && std::sscanf(output.c_str() + at + logged.size(), "%d,%d", &x, &y) == 2;
}

// The pixels of a PNG file the player saved, rows from the bottom up (a texture's row order); false
// when the file is missing or does not decode.
[[nodiscard]] inline bool ReadSavedPNG(const std::string& file, int& width, int& height, std::vector<ColorRGBA32>& pixels)
{
    // Decoded with the PNG library itself, so that a process test needs no engine in its own
    // process; rows are turned to run from the bottom up, as a texture's do.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.empty())
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    width = int(image.width);
    height = int(image.height);
    pixels.assign(size_t(width) * size_t(height), ColorRGBA32());
    const png_int_32 rowStride = -png_int_32(width) * 4;  // negative: the last row first
    if (!png_image_finish_read(&image, nullptr, pixels.data(), rowStride, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

// A run of the player on a bundle until frame N, saving that frame as a PNG, with the decoded picture
// (read is false when no picture was saved or it does not decode); without a display unless told to
// keep the environment's.
struct SavedFrame
{
    PlayerRun run;
    bool read = false;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
};

// Whether a texel of a saved picture is within 2 of the colour on every channel.
inline bool NearColour(const ColorRGBA32& p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

// The largest distance, over every channel of the texels within two of the pixel, from the colour
// (r, g, b).
inline int SavedFrameDeviation(const SavedFrame& frame, int column, int row, int r, int g, int b)
{
    int deviation = 0;
    for (int y = std::max(0, row - 2); y <= std::min(frame.height - 1, row + 2); ++y)
        for (int x = std::max(0, column - 2); x <= std::min(frame.width - 1, column + 2); ++x)
        {
            const ColorRGBA32& p = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
            deviation = std::max({deviation, std::abs(int(p.r) - r), std::abs(int(p.g) - g), std::abs(int(p.b) - b)});
        }
    return deviation;
}
template<class Channel>
inline int SavedFrameDeviation(const SavedFrame& frame, int column, int row, const Channel colour[3])
{
    return SavedFrameDeviation(frame, column, row, int(colour[0]), int(colour[1]), int(colour[2]));
}

// The texels in columns left..right and rows bottom..top (ends excluded, clipped to the picture)
// whose every channel is at least the floor: a white text's glyphs over a darker background.
inline size_t SavedFrameBrightTexels(const SavedFrame& frame, int left, int bottom, int right, int top, int floor)
{
    size_t count = 0;
    for (int row = std::max(0, bottom); row < std::min(frame.height, top); ++row)
        for (int column = std::max(0, left); column < std::min(frame.width, right); ++column)
        {
            const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
            count += p.r >= floor && p.g >= floor && p.b >= floor ? 1 : 0;
        }
    return count;
}

// The texels within 3 of the colour on every channel in columns left..right and rows
// bottom..top (rows from the bottom), with their bounding box.
struct ColourTexels
{
    size_t count = 0;
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1;
    void Add(int column, int row)
    {
        ++count;
        left = std::min(left, column);
        right = std::max(right, column);
        bottom = std::min(bottom, row);
        top = std::max(top, row);
    }
};
inline ColourTexels FindColourTexels(const SavedFrame& frame, int left, int bottom, int right, int top, std::initializer_list<const int*> colours)
{
    ColourTexels found;
    for (int row = std::max(0, bottom); row < std::min(frame.height, top); ++row)
        for (int column = std::max(0, left); column < std::min(frame.width, right); ++column)
        {
            const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
            for (const int* c : colours)
                if (std::abs(p.r - c[0]) <= 3 && std::abs(p.g - c[1]) <= 3 && std::abs(p.b - c[2]) <= 3)
                {
                    found.Add(column, row);
                    break;
                }
        }
    return found;
}

inline SavedFrame RunPlayerSavingFrame(const std::string& bundle, int frame, const std::string& tag, bool headless = true)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    SavedFrame saved;
    const std::vector<std::string> arguments = {"--bundle", bundle, "--frames", std::to_string(frame), "--save-frame", std::to_string(frame), file};
    saved.run = headless ? RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"}) : RunPlayer(arguments, (folder / "home").string());
    saved.read = ReadSavedPNG(file, saved.width, saved.height, saved.pixels);
    std::filesystem::remove_all(folder);
    return saved;
}

// Where a world point lands in a saved picture, as Camera::WorldToScreenPoint places it for a camera at
// the position and rotation with the default 60 degree perspective from 0.3 to 1000 at the picture's
// aspect and the whole picture its viewport (its transform's inverse with z flipped); rows from the
// bottom up. False when the point is behind the camera's plane or outside the picture.
inline bool SavedFrameScreenPoint(const SavedFrame& frame, const Vector3f& cameraPosition, const Quaternionf& cameraRotation,
                                  const Vector3f& world, int& column, int& row)
{
    if (frame.width <= 0 || frame.height <= 0)
        return false;
    Matrix4x4f flip, inverse, projection;
    flip.SetScale(Vector3f(1, 1, -1));
    inverse.SetTRInverse(cameraPosition, cameraRotation);
    projection.SetPerspective(60.0f, float(frame.width) / float(frame.height), 0.3f, 1000.0f);
    const Matrix4x4f clip = projection * (flip * inverse);
    const float x = clip.Get(0, 0) * world.x + clip.Get(0, 1) * world.y + clip.Get(0, 2) * world.z + clip.Get(0, 3);
    const float y = clip.Get(1, 0) * world.x + clip.Get(1, 1) * world.y + clip.Get(1, 2) * world.z + clip.Get(1, 3);
    const float w = clip.Get(3, 0) * world.x + clip.Get(3, 1) * world.y + clip.Get(3, 2) * world.z + clip.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return false;
    column = int(std::floor((x / w + 1.0f) * float(frame.width) * 0.5f));
    row = int(std::floor((y / w + 1.0f) * float(frame.height) * 0.5f));
    return column >= 0 && row >= 0 && column < frame.width && row < frame.height;
}
