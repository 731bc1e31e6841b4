// SystemInfo's one member with managed logic (the render-texture format check) and TextAsset's text as
// its ToString, over stand-ins for the engine calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace
{
    std::vector<int32_t> g_AskedFormats;

    // The device renders into ARGB32 only.
    bool HasRenderTextureNative(int32_t format)
    {
        g_AskedFormats.push_back(format);
        return format == 0;
    }

    managed::String* TextOfAsset(managed::Object*) { return managed::StringNew("line one\nline two"); }
}

TEST(SystemInfoApi, AFormatOutsideTheEnumerationRaisesWithoutAskingTheEngine)
{
    managed::AddInternalCall("VeltoEngine.SystemInfo::HasRenderTextureNative", reinterpret_cast<const void*>(&HasRenderTextureNative));
    g_AskedFormats.clear();
    EXPECT_TRUE(SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat::ARGB32));
    EXPECT_FALSE(SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat::RGB111110Float));
    EXPECT_FALSE(SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat::BGR101010_XR));
    EXPECT_EQ((std::vector<int32_t>{0, 22, 27}), g_AskedFormats);
    // 21 is a gap in the enumeration, 28 lies past its end.
    for (int32_t undefined : {21, 28, -1})
        EXPECT_EQ("System.ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat",
                  RaisedBy([undefined] { (void)SystemInfo_SupportsRenderTextureFormat(static_cast<RenderTextureFormat>(undefined)); }))
            << undefined;
    EXPECT_EQ(3u, g_AskedFormats.size());
}

TEST(SystemInfoApi, ATextAssetPrintsAsItsText)
{
    managed::AddInternalCall("VeltoEngine.TextAsset::get_text", reinterpret_cast<const void*>(&TextOfAsset));
    auto* asset = static_cast<TextAsset*>(managed::ObjectNew(managed::ClassOf<TextAsset>()));
    EXPECT_EQ("line one\nline two", Text(TextAsset_ToString(asset)));
    // Through the virtual ToString, as string formatting reaches it.
    EXPECT_EQ("line one\nline two", Text(managed::ObjectToString(asset)));
}
