#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"

#include <cstdarg>
#include <cstdio>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    std::string s_Printed;

    bool RecordPrint(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Printed += buffer;
        return false;
    }

    class TextRenderingTestEnvironment : public ObjectModelTestEnvironment
    {
    public:
        void ResetAfterTest() override
        {
            // Cached generators own meshes; they go before the harness deletes what tests left.
            ClearTextMeshGeneratorCache();
            ObjectModelTestEnvironment::ResetAfterTest();
        }

    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideFontClassImplementation();
            ProvideMeshClassImplementation();
            ProvideTimeManagerClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(TextRenderingTestEnvironment);

TextLogRecorder::TextLogRecorder()
{
    s_Printed.clear();
    SetLogPrintHook(&RecordPrint);
}

TextLogRecorder::~TextLogRecorder() { SetLogPrintHook(nullptr); }

size_t TextLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    for (size_t at = s_Printed.find(text); at != std::string::npos; at = s_Printed.find(text, at + text.size()))
        ++count;
    return count;
}

const std::string& TextLogRecorder::Text() const { return s_Printed; }

void TextLogRecorder::Clear() { s_Printed.clear(); }
