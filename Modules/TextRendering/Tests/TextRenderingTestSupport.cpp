/*
 * Sets up the environment the text tests run in: it provides the font, texture, mesh and time
 * manager classes through the BeforeEngineClasses hook and, in ResetAfterTest, empties the text
 * mesh generator cache ahead of the base class's own reset.
 */
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class TextRenderingTestEnvironment : public ObjectModelTestEnvironment
    {
    public:
        void ResetAfterTest() override
        {
            // Cached generators own meshes; they go before the harness deletes what tests left.
            ClearTextMeshGeneratorCache();
            // The base reset comes last, because a cache cleared after it would release meshes
            // that were already deleted.
            ObjectModelTestEnvironment::ResetAfterTest();
        }

    protected:
        void BeforeEngineClasses() override
        {
            ProvideFontClassImplementation();
            ProvideTextureClassImplementations();  // the dynamic fonts' textures
            ProvideMeshClassImplementation();
            ProvideTimeManagerClassImplementation();
        }
    };
    VELTO_TEST_ENVIRONMENT(TextRenderingTestEnvironment);
}
