/*
 * Supplies the definitions behind the transfer functions both doubles declare.
 */
#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AssetDouble)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ScriptAssetDouble)
