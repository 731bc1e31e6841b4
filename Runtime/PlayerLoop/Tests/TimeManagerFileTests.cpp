// The time manager's stored form, written by the serialized-file writer and read back by the engine's
// serialized-file reader, with and without type trees.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/PlayerLoop/Tests/PlayerLoopTestSupport.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

// Uses no fixture, so it creates the file system and the read manager itself and destroys them in
// reverse order.
TEST(TimeManagerFileTest, TheFourFloatsReadBackWithAndWithoutTypeTrees)
{
    CreateFileSystem();
    CreateAsyncReadManager();
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        TimeManager* written = CreateObjectOfType<TimeManager>();
        // Three floats get values that differ from the defaults.
        written->Reset();
        written->SetFixedDeltaTime(0.005f);
        written->SetMaximumDeltaTime(0.1f);
        written->SetTimeScale(2.5f);

        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(*written, 1);
        TimeManager* read = CreateObjectOfType<TimeManager>();
        // The target starts from the defaults, so a float that was not read would show: the fixed
        // timestep would be 0.02 and not 0.005. The same id, 1, names the object on writing and on
        // reading.
        read->Reset();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));

        // Exact comparison is right here, since the floats are stored and read back without any
        // arithmetic.
        EXPECT_EQ(read->GetFixedDeltaTime(), 0.005f);
        EXPECT_EQ(read->GetMaximumDeltaTime(), 0.1f);
        EXPECT_EQ(read->GetTimeScale(), 2.5f);
        EXPECT_EQ(read->GetMaximumParticleDeltaTime(), 0.03f);
        DeleteEngineObject(written);
        DeleteEngineObject(read);
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
}
