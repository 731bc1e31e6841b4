// The input manager's stored form, written by the serialized-file writer through the engine's
// transfers and read back by the engine's serialized-file reader; older layouts as stored type trees.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // Adds the file system and the asynchronous read manager to the input fixture for the tests
    // that read a written file back, and offers helpers for writing the fixture's manager as a
    // normal object or as raw bytes with a chosen version.
    class InputManagerFileTest : public InputFixture
    {
    protected:
        void SetUp() override
        {
            InputFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Torn down in the reverse order of SetUp.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            InputFixture::TearDown();
        }

        // Writes the file and reads local id 1 into a fresh manager (the caller deletes it).
        InputManager* WriteAndRead(serializedwriter::SerializedFileWriter& writer)
        {
            InputManager* read = CreateObjectOfType<InputManager>();
            read->Reset();
            // The default axes are removed first, so whatever the tests find afterwards came from
            // reading.
            read->GetAxes().clear();
            // An expectation rather than an assertion, since a fatal assertion cannot be used in a
            // function that returns a value. The caller gets the manager even after a failure.
            EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            return read;
        }

        // The manager's stored bytes and layout, with the layout's version set as given.
        serializedwriter::RawObject Stored(InputManager& manager, int16_t version)
        {
            WriteObjectToVector(manager, m_Data);
            m_Tree = TypeTree();
            GenerateTypeTree(manager, m_Tree, 0);
            // Just the version number in the layout's root changes; the bytes keep the current
            // layout. This is how a test presents the same data as version 1 or 2.
            m_Tree.GetNodeMutable(m_Tree.Root()).m_Version = version;
            serializedwriter::RawObject raw;
            raw.localID = 1;
            raw.classID = ClassID::InputManager;
            raw.data.assign(m_Data.begin(), m_Data.end());
            // The object points at the member tree, so it is valid until the next Stored call
            // rewrites that tree or the fixture ends.
            raw.tree = &m_Tree;
            return raw;
        }

        dynamic_array<uint8_t> m_Data;
        TypeTree m_Tree;
    };

    std::vector<std::string> AxisNames(const InputManager& manager)
    {
        // Names are copied into std::string, so lists from two managers compare by content and a
        // failure prints them.
        std::vector<std::string> names;
        for (const InputAxis& axis : manager.GetAxes())
            names.push_back(axis.GetName().c_str());
        return names;
    }
}

TEST_F(InputManagerFileTest, AxesReadBackWithAndWithoutTypeTrees)
{
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        // Axis 2 is the first "Fire1". Its two positive buttons are left as they are, to show
        // further down that the changed fields do not disturb them.
        InputAxis& custom = input->GetAxes()[2];
        custom.SetName("Boost");
        // Joystick 16 button 19 is code 350 + 20 * 15 + 19 = 669, the highest one, so the longest
        // key name makes the round trip too.
        custom.negativeButton = StringToKeyCode("joystick 16 button 19");
        custom.descriptiveName = "go faster";
        custom.gravity = 2.5f;
        custom.invert = true;
        custom.type = kAxisJoystick;
        custom.axis = 27;
        custom.joyNum = 16;

        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(*input, 1);
        InputManager* read = WriteAndRead(writer);
        ASSERT_EQ(read->GetAxes().size(), 18u);
        EXPECT_EQ(AxisNames(*read), AxisNames(*input));
        const InputAxis& back = read->GetAxes()[2];
        // The hash has to match the new name after reading, or lookups by "Boost" would miss the
        // axis.
        EXPECT_EQ(back.GetNameHash(), HashInputAxisName("Boost"));
        EXPECT_EQ(back.negativeButton, 669);
        EXPECT_EQ(back.positiveButton, StringToKeyCode("left ctrl"));
        EXPECT_EQ(back.altPositiveButton, StringToKeyCode("mouse 0"));
        EXPECT_EQ(std::string(back.descriptiveName.c_str()), "go faster");
        EXPECT_EQ(back.gravity, 2.5f);
        EXPECT_TRUE(back.invert);
        EXPECT_FALSE(back.snap);
        EXPECT_EQ(back.type, kAxisJoystick);
        EXPECT_EQ(back.axis, 27);
        EXPECT_EQ(back.joyNum, 16);
        // Axes 0 and 10 were not edited; their defaults show that the changes stayed within axis
        // 2.
        EXPECT_TRUE(read->GetAxes()[0].snap);
        EXPECT_EQ(read->GetAxes()[10].dead, 0.19f);
        DeleteEngineObject(read);
    }
}

TEST_F(InputManagerFileTest, VersionOneDataGainsSubmitAndCancel)
{
    // Drops indices 15 to 17, the two "Submit" axes and "Cancel", which leaves the 15 axes that
    // version 1 data is expected to hold.
    input->GetAxes().resize(15);
    // A name no default has, so the test would notice stored axes being replaced by defaults.
    input->GetAxes()[0].SetName("Steer");
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(Stored(*input, 1));
    InputManager* read = WriteAndRead(writer);
    std::vector<std::string> expected = AxisNames(*input);
    expected.insert(expected.end(), {"Submit", "Submit", "Cancel"});
    EXPECT_EQ(AxisNames(*read), expected);
    // Fifteen stored axes plus three added ones put "Cancel" at index 17.
    EXPECT_EQ(read->GetAxes()[17].altPositiveButton, StringToKeyCode("joystick button 1"));
    DeleteEngineObject(read);

    // Version 2 data is used as stored.
    serializedwriter::SerializedFileWriter current;
    // The same 15 axes marked version 2: nothing may be added, so the list stays at 15.
    current.AddRawObject(Stored(*input, 2));
    read = WriteAndRead(current);
    EXPECT_EQ(AxisNames(*read), AxisNames(*input));
    DeleteEngineObject(read);
}

TEST_F(InputManagerFileTest, KeyNamesThatNoKeyHasReadAsNoKey)
{
    serializedwriter::RawObject raw = Stored(*input, 2);
    // "left" of the first axis becomes "LEFT".
    const uint8_t pattern[] = {4, 0, 0, 0, 'l', 'e', 'f', 't'};
    // The pattern is a four-byte length followed by the text. With the length 4 in front it cannot
    // match the start of "left ctrl", whose length is 9.
    auto at = std::search(raw.data.begin(), raw.data.end(), std::begin(pattern), std::end(pattern));
    // Without a match the copy below would write past the end of the data, so the test stops here.
    ASSERT_NE(at, raw.data.end());
    // Skips the four length bytes. The new text is equally long, so everything behind it keeps its
    // place.
    std::memcpy(&*(at + 4), "LEFT", 4);
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(raw);
    InputManager* read = WriteAndRead(writer);
    ASSERT_EQ(read->GetAxes().size(), 18u);
    // Names are case-sensitive, so "LEFT" finds no key and gives 0, while the neighbouring "right"
    // still reads as 275.
    EXPECT_EQ(read->GetAxes()[0].negativeButton, 0);
    EXPECT_EQ(read->GetAxes()[0].positiveButton, 275);
    DeleteEngineObject(read);
}
