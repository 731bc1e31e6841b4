#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"

#include "Modules/TextRendering/Font.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class TextRenderingTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideFontClassImplementation();
            ProvideTextureClassImplementations();  // the dynamic fonts' textures
        }
    };
    VELTO_TEST_ENVIRONMENT(TextRenderingTestEnvironment);
}
