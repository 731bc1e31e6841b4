/*
 * Feeds texts, files and argument lists to the boot configuration store and the command-line
 * look-ups and compares what they answer. Contents turns a store into an ordered list, so that one
 * comparison covers key order, spelling and values, while ScratchFolder supplies real files. Much
 * of the state is process-wide: the global store, which the tests that fill it empty at their end,
 * and the arguments given to SetupArgv with the batch, interactive and stack trace modes that
 * follow from them.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    // Keys in store order, each with its values in order. A key without values has an empty list,
    // which is not equal to a list holding one empty string.
    typedef std::vector<std::pair<std::string, std::vector<std::string>>> Store;

    Store Contents(const BootConfigData& config)
    {
        Store store;
        for (size_t i = 0; i < config.GetKeyCount(); ++i)
        {
            const char* key = config.GetKey(i);
            std::vector<std::string> values;
            // The count bounds the look-up: GetValue answers null past the last value, and a
            // std::string cannot be built from null.
            for (size_t v = 0; v < config.GetValueCount(key); ++v)
                values.push_back(config.GetValue(key, v));
            store.emplace_back(key, values);
        }
        return store;
    }

    // A scratch folder removed with its files at the end of the test.
    struct ScratchFolder
    {
        std::string path;
        std::vector<std::string> created;
        ScratchFolder()
        {
            // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not
            // a pointer to a literal.
            char pattern[] = "/tmp/velto-boot-XXXXXX";
            path = mkdtemp(pattern);
        }
        ~ScratchFolder()
        {
            // Backwards through the order of creation, so that Data/boot.config goes before Data:
            // remove fails on a folder that still holds a file, and the rmdir below would then
            // fail too.
            for (auto it = created.rbegin(); it != created.rend(); ++it)
                remove(it->c_str());
            rmdir(path.c_str());
        }
        std::string MakeFolder(const std::string& name)
        {
            std::string p = path + "/" + name;
            mkdir(p.c_str(), 0755);
            created.push_back(p);
            return p;
        }
        // A folder named in the path must have been made with MakeFolder before, since fopen
        // creates only the file itself.
        std::string Write(const std::string& name, const std::string& text)
        {
            std::string p = path + "/" + name;
            FILE* f = fopen(p.c_str(), "wb");
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
            created.push_back(p);
            return p;
        }
    };

}

TEST(BootConfigData, ParsesTheFileTextThenTheCommandLineIntoOneStore)
{
    struct Case
    {
        const char* what;
        const char* text;
        // Given without a program path, so the first element is already an option or a value.
        std::vector<const char*> args;
        Store expected;
    };
    // The first = of a line splits it, so "key=a=b" gives the value "a=b". "k" alone makes a key
    // with no values, whereas "a=" gives it one empty value. Among the arguments a leading dash
    // starts a key, except in "-1" and "-", which become values of x.
    const Case cases[] = {
        {"key = value lines", "a = 1\nb=2", {}, {{"a", {"1"}}, {"b", {"2"}}}},
        {"value keeps its =", "key=a=b", {}, {{"key", {"a=b"}}}},
        {"repeated key collects values", "x=1\r\nx = 2\n", {}, {{"x", {"1", "2"}}}},
        {"inner blanks stay, outer ones go", "  my key \t=  v  v \t\r\n", {}, {{"my key", {"v  v"}}}},
        {"vertical tab and form feed end lines", "a=1\vb=2\fc=3", {}, {{"a", {"1"}}, {"b", {"2"}}, {"c", {"3"}}}},
        {"empty value", "a=\nb=  \n", {}, {{"a", {""}}, {"b", {""}}}},
        {"key without = at the end, arguments still added", "a=1\nlast", {"-y", "3"}, {{"a", {"1"}}, {"last", {}}, {"y", {"3"}}}},
        {"key without = before a line break has no value", "k\nv=1", {}, {{"k", {}}, {"v", {"1"}}}},
        {"the command line replaces the file's values", "gfx-enable-gfx-jobs=1", {"-gfx-enable-gfx-jobs", "0"},
         {{"gfx-enable-gfx-jobs", {"0"}}}},
        {"keys compare case-insensitively", "Key=1", {"-KEY", "2", "3"}, {{"Key", {"2", "3"}}}},
        {"negative numbers and a lone dash are values", "", {"-x", "-1", "-", "-y"}, {{"x", {"-1", "-"}}, {"y", {}}}},
        {"words before the first option belong to the empty key", "", {"a", "-k", "b"}, {{"", {"a"}}, {"k", {"b"}}}},
        {"empty text and no arguments", "", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BootConfigData config;
        config.Set("stale", "gone");  // Parse starts from an empty store
        // The text is stored first and the arguments go over it. An option whose key is already
        // there keeps that key's place and spelling but replaces its values: "Key=1" with "-KEY 2
        // 3" ends as Key with "2" and "3".
        config.Parse(c.text, c.args.data(), (int)c.args.size());
        EXPECT_EQ(c.expected, Contents(config));
    }
}

TEST(BootConfigData, ValuesAndKeysAnswerNullWhenMissing)
{
    BootConfigData config;
    config.Append("k", 1, "v", 1);
    // A null text adds no value to the key, so index 1 is still past the end and answers null
    // below.
    config.Append("k", 1, nullptr, 0);
    EXPECT_TRUE(config.HasKey("K"));
    EXPECT_STREQ("v", config.GetValue("k", 0));
    EXPECT_EQ(nullptr, config.GetValue("k", 1));
    EXPECT_EQ(nullptr, config.GetValue("missing", 0));
    EXPECT_FALSE(config.HasKey("k2"));
    EXPECT_FALSE(config.HasKey(""));

    // Set replaces what is stored: "v" goes but the key stays, so presence and value count are
    // separate questions.
    config.Set("k", nullptr);
    EXPECT_TRUE(config.HasKey("k"));
    EXPECT_EQ(0u, config.GetValueCount("k"));
    config.Clear();
    EXPECT_EQ(0u, config.GetKeyCount());
}

TEST(BootConfig, TheFileAndTheCommandLineFillTheGlobalStore)
{
    ScratchFolder folder;
    std::string path = folder.Write("boot.config", "a = 1\nb=2");
    const char* args[] = {"-gfx-enable-gfx-jobs", "0"};

    // The path is built from a printf-style format and its parts. The option is not among the
    // file's keys, so it is added behind a and b.
    ASSERT_TRUE(LoadBootConfig(args, 2, "%s/%s", folder.path.c_str(), "boot.config"));
    EXPECT_EQ((Store{{"a", {"1"}}, {"b", {"2"}}, {"gfx-enable-gfx-jobs", {"0"}}}), Contents(GetGlobalBootConfig()));
    // These parameters read the global store: the "0" from the arguments turns the first off, and
    // the second finds no key and answers false.
    EXPECT_FALSE(kBootGfxEnableGfxJobs.Get());
    EXPECT_FALSE(kBootForceGfxMT.Get());

    // A missing file is not an error for the store: it is left alone and the caller falls back.
    EXPECT_FALSE(LoadBootConfig(args, 2, "%s/%s", folder.path.c_str(), "missing.config"));
    EXPECT_EQ(3u, GetGlobalBootConfig().GetKeyCount());

    const char* flag[] = {"-force-gfx-mt"};
    // The store starts afresh here: the three keys of the load above are gone and only the flag is
    // left. Having no value, it reads as true.
    ParseCommandLineOnly(flag, 1);
    EXPECT_EQ((Store{{"force-gfx-mt", {}}}), Contents(GetGlobalBootConfig()));
    EXPECT_TRUE(kBootForceGfxMT.Get());
    EXPECT_FALSE(kBootForceGfxJobs.Get());

    const char* jobs[] = {"-force-gfx-jobs", "yes"};
    ParseCommandLineOnly(jobs, 2);
    EXPECT_TRUE(kBootForceGfxJobs.Get());
    GetGlobalBootConfig().Clear();
}

TEST(BootConfig, LargeFilesAreReadWhole)
{
    ScratchFolder folder;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "key" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
    // Keeps the test meaningful if the loop is changed. The shortest line, "key0 = value0" with
    // its line break, has 14 characters, so 300 lines come to at least 4200.
    ASSERT_GT(text.size(), 2000u);
    folder.Write("big.config", text);
    BootConfigData config;
    ASSERT_TRUE(config.LoadFile((folder.path + "/big.config").c_str(), nullptr, 0));
    EXPECT_EQ(300u, config.GetKeyCount());
    EXPECT_STREQ("value299", config.GetValue("KEY299"));
}

TEST(BootConfig, AFileOfAHundredThousandLinesIsReadInProportionToItsSize)
{
    // A file of 100,000 keys (read whole from disk) and one of 100,000 values of one key, its case
    // changing from line to line: every key keeps its place of first appearance and every value
    // its place of appending, and each line compares about one key, not every key before it, and
    // passes no value before its own.
    const size_t kLines = 100000;
    std::string manyKeys, oneKey;
    for (size_t i = 0; i < kLines; ++i)
    {
        manyKeys += "key" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
        oneKey += std::string(i % 2 == 0 ? "Same" : "sAME") + "=" + std::to_string(i) + "\r\n";
    }
    ScratchFolder folder;
    const std::string file = folder.Write("many.config", manyKeys);
    // "-key7" replaces a value among the file's keys without moving the key; "-added" becomes the
    // key behind the last one, at index 100000, with no value.
    const char* args[] = {"-key7", "seven", "-added"};

    BootConfigData keys;
    ASSERT_TRUE(keys.LoadFile(file.c_str(), args, 3));
    // Counts steps instead of time, so the limit does not depend on the machine's speed. Comparing
    // each new key with all keys before it would take 100000 * 99999 / 2, about 5 billion steps,
    // against the 200000 allowed.
    EXPECT_LE(keys.GetWriteSteps(), 2 * kLines);
    ASSERT_EQ(kLines + 1, keys.GetKeyCount());
    for (size_t i = 0; i < kLines; ++i)
    {
        const std::string key = (i % 3 == 0 ? "KEY" : "key") + std::to_string(i);
        ASSERT_EQ(1u, keys.GetValueCount(key.c_str())) << key;
        ASSERT_EQ(i == 7 ? "seven" : "value" + std::to_string(i), keys.GetValue(key.c_str())) << key;
    }
    // Samples every 997th position, 101 of them from 0 to 99700; the last key is checked on its
    // own below.
    for (size_t i = 0; i < kLines; i += 997)
        ASSERT_EQ("key" + std::to_string(i), keys.GetKey(i));
    EXPECT_STREQ("key99999", keys.GetKey(kLines - 1));
    EXPECT_STREQ("added", keys.GetKey(kLines));
    EXPECT_EQ(0u, keys.GetValueCount("added"));

    BootConfigData values;
    values.Parse(oneKey.c_str(), nullptr, 0);
    // At most one step per line: an append that walked past the values already there would exceed
    // this at once.
    EXPECT_LE(values.GetWriteSteps(), kLines);
    ASSERT_EQ(1u, values.GetKeyCount());
    EXPECT_STREQ("Same", values.GetKey(0));
    ASSERT_EQ(kLines, values.GetValueCount("same"));
    for (size_t i = 0; i < kLines; i += 997)
        ASSERT_STREQ(std::to_string(i).c_str(), values.GetValue("SAME", i));
    EXPECT_STREQ("99999", values.GetValue("same", kLines - 1));
    EXPECT_EQ(nullptr, values.GetValue("same", kLines));

    // Cleared, the store starts again: a key is new, its steps counted from none.
    values.Clear();
    values.Append("same", 4, "x", 1);
    // An append into the emptied store costs no step, so 0 means that Clear dropped the old count.
    EXPECT_EQ(0u, values.GetWriteSteps());
    EXPECT_EQ(1u, values.GetValueCount("SAME"));
}

TEST(BootConfig, StartUpReadsTheBundlesBootConfigOrFallsBackToTheCommandLine)
{
    ScratchFolder bundle;
    // The program path comes first here. It must not reach the store, where a word before the
    // first option would otherwise become a value of the empty key.
    const char* argv[] = {"/app/player", "-batchmode", "-wait-for-native-debugger", "no"};

    {
        // No Data/boot.config: a plain log message, and the store holds the command line alone.
        LogMessageCapture capture;
        // Shows that the fall-back empties the store: a key from before must not survive beside
        // the command line.
        GetGlobalBootConfig().Set("left-over", "x");
        LoadBootConfigAndCommandLine(bundle.path.c_str(), 4, argv);
        ASSERT_EQ(1u, capture.entries.size());
        EXPECT_EQ("no boot config - using default values", capture.entries[0].first);
        EXPECT_EQ(LogType_Log, capture.entries[0].second);
        EXPECT_EQ((Store{{"batchmode", {}}, {"wait-for-native-debugger", {"no"}}}), Contents(GetGlobalBootConfig()));
        EXPECT_TRUE(IsBatchmode());
        EXPECT_FALSE(kBootWaitForNativeDebugger.Get());
    }
    {
        bundle.MakeFolder("Data");
        bundle.Write("Data/boot.config", "gfx-enable-gfx-jobs=1\nwait-for-native-debugger=1\n");
        LogMessageCapture capture;
        // The "no" of the command line replaces the file's "1" in its old place, while batchmode,
        // absent from the file, comes last.
        LoadBootConfigAndCommandLine(bundle.path.c_str(), 4, argv);
        EXPECT_TRUE(capture.entries.empty());
        EXPECT_EQ((Store{{"gfx-enable-gfx-jobs", {"1"}}, {"wait-for-native-debugger", {"no"}}, {"batchmode", {}}}),
                  Contents(GetGlobalBootConfig()));
        EXPECT_TRUE(kBootGfxEnableGfxJobs.Get());
    }
    GetGlobalBootConfig().Clear();
}

TEST(BootConfig, BooleansParseCaseInsensitivelyWithTheDefaultForOtherTexts)
{
    struct Case
    {
        const char* value;
        bool defaultValue;
        bool expected;
    };
    // Null and the empty text are on even where the default is false. The whole text has to match:
    // "10" and " on" fall back to the default, as "maybe" does.
    const Case cases[] = {
        {nullptr, false, true}, {"", false, true},      {"ON", false, true},   {"Yes", false, true},
        {"1", false, true},     {"TRUE", false, true},  {"off", true, false},  {"No", true, false},
        {"0", true, false},     {"False", true, false}, {"maybe", true, true}, {"maybe", false, false},
        {"10", false, false},   {" on", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        EXPECT_EQ(c.expected, BootConfigParseBoolean(c.value, c.defaultValue));
    }

    BootConfigData store;
    // Holds a pointer to the store and looks the key up in Get, so the Set calls below change its
    // answer without a new parameter.
    BootConfigBoolParameter enabled = {&store, "feature", true};
    EXPECT_TRUE(enabled.Get());  // absent: the default
    store.Set("feature", "nonsense");
    EXPECT_TRUE(enabled.Get());
    store.Set("FEATURE", "off");
    EXPECT_FALSE(enabled.Get());
    BootConfigBoolParameter disabled = {&store, "flag", false};
    store.Set("flag", nullptr);
    EXPECT_TRUE(disabled.Get());  // a key without a value is on
}

TEST(CommandLine, OptionsMatchCaseInsensitivelyAndCollectTheirValues)
{
    // Values are collected up to an empty argument or the next option: -list takes "a" and the
    // negative number "-2", the empty argument ends it and "b" is left out.
    const char* argv[] = {"-player", "-BatchMode", "-stackTraceLogType", "Full", "-list", "a", "-2", "", "b",
                          "-empty", "-other", "x"};
    SetupArgv(12, argv);

    EXPECT_TRUE(HasARGV("batchmode"));
    EXPECT_TRUE(HasARGV("BATCHMODE"));
    EXPECT_TRUE(HasARGV("player"));  // the program path is compared too
    EXPECT_FALSE(HasARGV("batch"));
    EXPECT_FALSE(HasARGV("a"));

    EXPECT_STREQ("Full", GetFirstValueForARGV("stackTraceLogType").c_str());
    std::vector<core::string> list = GetValuesForARGV("LIST");
    ASSERT_EQ(2u, list.size());  // stops at the empty argument
    EXPECT_STREQ("a", list[0].c_str());
    EXPECT_STREQ("-2", list[1].c_str());
    EXPECT_TRUE(GetFirstValueForARGV("empty").empty());
    EXPECT_TRUE(GetValuesForARGV("missing").empty());

    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsInteractive());
    EXPECT_EQ(StackTraceLogType_Full, GetStackTraceLogType(LogType_Error));
    EXPECT_EQ(StackTraceLogType_Full, GetStackTraceLogType(LogType_Log));
    // Lowers the process-wide flag that -BatchMode raised, and the run counts as interactive
    // again.
    SetBatchmode(false);
    EXPECT_TRUE(IsInteractive());
}

TEST(CommandLine, FlagsAndStackTraceModesFromSetupArgv)
{
    struct Case
    {
        std::vector<const char*> argv;
        bool interactive;
        StackTraceLogType logMode;  // of every log type afterwards
    };
    // The mode is process-wide and the first cases name none, so it needs a known start; the test
    // above sets it to Full.
    SetStackTraceLogTypeForAll(StackTraceLogType_ScriptOnly);
    // The order of the cases matters. SetupArgv works out the interactive flag anew, but a stack
    // trace mode stays until a recognised value replaces it: "full" and "-other" leave the None of
    // the case before them.
    const Case cases[] = {
        {{"app"}, true, StackTraceLogType_ScriptOnly},
        {{"app", "-runTests"}, false, StackTraceLogType_ScriptOnly},
        {{"app", "-runEditorTests"}, false, StackTraceLogType_ScriptOnly},
        {{"app", "-automated", "-stackTraceLogType", "None"}, false, StackTraceLogType_None},
        {{"app", "-stackTraceLogType", "full"}, true, StackTraceLogType_None},  // case-sensitive: unchanged
        {{"app", "-stackTraceLogType", "-other"}, true, StackTraceLogType_None},
        {{"app", "-stackTraceLogType", "ScriptOnly"}, true, StackTraceLogType_ScriptOnly},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "no options");
        SetupArgv((int)c.argv.size(), c.argv.data());
        EXPECT_EQ(c.interactive, IsInteractive());
        EXPECT_FALSE(IsBatchmode());
        EXPECT_EQ(c.logMode, GetStackTraceLogType(LogType_Warning));
        EXPECT_EQ(c.logMode, GetStackTraceLogType(LogType_Exception));
    }
    // An empty argument list is accepted, and the look-ups then find nothing, not even the "app"
    // of the last case.
    SetupArgv(0, nullptr);
    EXPECT_FALSE(HasARGV("app"));
    EXPECT_TRUE(GetFirstValueForARGV("x").empty());
}

TEST(CommandLine, TheNonAllocatingLookUpAnswersPresenceAndTheFirstValue)
{
    const char* argv[] = {"app", "-debugallocator", "1", "-bare", "-long", "0123456789"};
    SetupArgv(6, argv);
    char value[6] = "stale";
    EXPECT_TRUE(CopyFirstValueForARGV("DebugAllocator", value, sizeof(value)));
    EXPECT_STREQ("1", value);
    EXPECT_TRUE(CopyFirstValueForARGV("bare", value, sizeof(value)));
    EXPECT_STREQ("", value);
    // Six bytes hold five characters and the terminator. The answer is still true for a cut value:
    // it tells presence, not fit.
    EXPECT_TRUE(CopyFirstValueForARGV("long", value, sizeof(value)));
    EXPECT_STREQ("01234", value);  // cut to fit
    // A missing option also writes to the buffer, replacing "01234" with an empty string. Only the
    // result tells this case from -bare, which is present without a value.
    EXPECT_FALSE(CopyFirstValueForARGV("missing", value, sizeof(value)));
    EXPECT_STREQ("", value);
    SetupArgv(0, nullptr);
}
