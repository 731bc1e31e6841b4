// The fields the transfer functions of curves and gradients visit, their versions, alignment and
// streamed size, and what a read does afterwards, through a recording stand-in transfer.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Tests/RecordingTransfer.h"

namespace
{
    template<class T> const char* ValueTypeName();
    template<> const char* ValueTypeName<float>() { return "float"; }
    template<> const char* ValueTypeName<Vector3f>() { return "Vector3f"; }
    template<> const char* ValueTypeName<Quaternionf>() { return "Quaternionf"; }

    // The nodes of one field of the value type at the given depth.
    template<class T>
    void AppendValueNodes(std::vector<std::string>& lines, int depth, const char* name)
    {
        lines.push_back(std::to_string(depth) + " " + ValueTypeName<T>() + " " + name);
        const char* const components[] = { "x", "y", "z", "w" };
        for (int i = 0; i < AnimationCurveValueTraits<T>::kComponents && !std::is_same_v<T, float>; ++i)
            lines.push_back(std::to_string(depth + 1) + " float " + components[i]);
    }

    template<class T>
    std::vector<std::string> ExpectedCurveNodes(int keyCount)
    {
        std::vector<std::string> lines = { "0 AnimationCurve Base", "1 vector m_Curve", "2 Array Array", "3 int size" };
        for (int k = 0; k < keyCount; ++k)
        {
            lines.push_back("3 Keyframe data");
            lines.push_back("4 float time");
            AppendValueNodes<T>(lines, 4, "value");
            AppendValueNodes<T>(lines, 4, "inSlope");
            AppendValueNodes<T>(lines, 4, "outSlope");
            lines.push_back("4 int weightedMode");
            AppendValueNodes<T>(lines, 4, "inWeight");
            AppendValueNodes<T>(lines, 4, "outWeight");
        }
        lines.push_back("1 int m_PreInfinity");
        lines.push_back("1 int m_PostInfinity");
        lines.push_back("1 int m_RotationOrder");
        return lines;
    }

    template<class T>
    AnimationCurveTpl<T> MakeCurve(int keyCount)
    {
        std::vector<KeyframeTpl<T>> keys;
        for (int k = 0; k < keyCount; ++k)
        {
            KeyframeTpl<T> key(float(k), AnimationCurveValueTraits<T>::Splat(k * 2.0f + 1.0f));
            key.inSlope = AnimationCurveValueTraits<T>::Splat(-0.5f * k);
            key.outSlope = AnimationCurveValueTraits<T>::Splat(0.25f * k);
            key.weightedMode = k % 4;
            key.inWeight = AnimationCurveValueTraits<T>::Splat(0.1f * k);
            key.outWeight = AnimationCurveValueTraits<T>::Splat(0.6f);
            keys.push_back(key);
        }
        AnimationCurveTpl<T> curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        curve.SetPreInfinity(kCurveWrapPingPong);
        curve.SetPostInfinity(kCurveWrapRepeat);
        curve.SetRotationOrder(2);
        return curve;
    }

    template<class T>
    void CheckCurveLayout(int keyCount, size_t streamSize)
    {
        AnimationCurveTpl<T> curve = MakeCurve<T>(keyCount);
        RecordingTransfer writer;
        writer.TransferRoot(curve);
        EXPECT_EQ(writer.Describe(), ExpectedCurveNodes<T>(keyCount));
        EXPECT_EQ(writer.streamSize, streamSize);
        EXPECT_EQ(writer.nodes[0].version, 2);
        EXPECT_TRUE(writer.Find("m_Curve")->aligned);
        for (const RecordingTransfer::Node& node : writer.nodes)
        {
            if (node.type == "Keyframe")
            {
                EXPECT_EQ(node.version, 3);
            }
            else if (node.type != "AnimationCurve")
            {
                EXPECT_EQ(node.version, 1) << node.name;
            }
            if (node.name != "m_Curve")
            {
                EXPECT_FALSE(node.aligned) << node.name;
            }
        }
    }

    template<class T>
    void CheckCurveRoundTrip()
    {
        AnimationCurveTpl<T> source = MakeCurve<T>(3);
        RecordingTransfer writer;
        writer.TransferRoot(source);

        // The target has other keys and filled caches; the read replaces the keys and drops the caches.
        AnimationCurveTpl<T> target = MakeCurve<T>(5);
        target.SetPreInfinity(kCurveWrapClamp);
        target.EvaluateClamped(10.0f);
        typename AnimationCurveTpl<T>::Cache untouched;
        ASSERT_NE(target.GetClampCache().time, untouched.time);

        RecordingTransfer reader(writer.values);
        reader.TransferRoot(target);
        EXPECT_FALSE(reader.inputExhausted);
        EXPECT_EQ(reader.Describe(), writer.Describe());
        EXPECT_EQ(reader.values, writer.values);
        ASSERT_EQ(target.GetKeyCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::memcmp(&target.GetKey(k), &source.GetKey(k), sizeof(KeyframeTpl<T>)), 0) << k;
        EXPECT_EQ(target.GetPreInfinity(), kCurveWrapPingPong);
        EXPECT_EQ(target.GetPostInfinity(), kCurveWrapRepeat);
        EXPECT_EQ(target.GetRotationOrder(), 2);
        EXPECT_EQ(target.GetClampCache().time, untouched.time);
        EXPECT_EQ(target.GetCache().time, untouched.time);
        EXPECT_EQ(target.GetClampCache().index, 0);
    }

    std::vector<std::string> ExpectedGradientNodes()
    {
        std::vector<std::string> lines = { "0 GradientNEW Base" };
        for (int i = 0; i < 8; ++i)
        {
            lines.push_back("1 ColorRGBA key" + std::to_string(i));
            for (const char* c : { "r", "g", "b", "a" })
                lines.push_back(std::string("2 float ") + c);
        }
        for (int i = 0; i < 8; ++i)
            lines.push_back("1 UInt16 ctime" + std::to_string(i));
        for (int i = 0; i < 8; ++i)
            lines.push_back("1 UInt16 atime" + std::to_string(i));
        lines.push_back("1 int m_Mode");
        lines.push_back("1 UInt8 m_NumColorKeys");
        lines.push_back("1 UInt8 m_NumAlphaKeys");
        return lines;
    }

    // Leaf positions of the streamed gradient: 32 key floats, 8 + 8 times, then mode and the counts.
    const size_t kModeValue = 48, kNumColorKeysValue = 49, kNumAlphaKeysValue = 50;

    ::testing::AssertionResult SameGradient(const Gradient& a, const Gradient& b)
    {
        if (a.GetMode() != b.GetMode() || a.GetNumColorKeys() != b.GetNumColorKeys() || a.GetNumAlphaKeys() != b.GetNumAlphaKeys())
            return ::testing::AssertionFailure() << "mode or key counts differ";
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        {
            if (a.GetKey(i) != b.GetKey(i) || a.GetColorKeyTime(i) != b.GetColorKeyTime(i) || a.GetAlphaKeyTime(i) != b.GetAlphaKeyTime(i))
                return ::testing::AssertionFailure() << "entry " << i << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    Gradient MakeGradient()
    {
        const GradientColorKey colors[] = { { ColorRGBAf(1, 0, 0, 1), 0.1f }, { ColorRGBAf(0, 0.5f, 0, 1), 0.4f }, { ColorRGBAf(0, 0, 1, 1), 0.9f } };
        const GradientAlphaKey alphas[] = { { 0.25f, 0.0f }, { 0.75f, 0.6f } };
        Gradient g;
        g.SetColorKeys(colors, 3);
        g.SetAlphaKeys(alphas, 2);
        g.SetMode(kGradientModeFixed);
        return g;
    }
}

TEST(CurveTransfer, FieldsOfEveryValueType)
{
    // Float keys take 28 bytes; vector and quaternion fields 3 or 4 floats.
    CheckCurveLayout<float>(2, 4 + 2 * 28 + 12);
    CheckCurveLayout<float>(0, 4 + 12);
    CheckCurveLayout<Vector3f>(1, 4 + (4 + 5 * 12 + 4) + 12);
    CheckCurveLayout<Quaternionf>(2, 4 + 2 * (4 + 5 * 16 + 4) + 12);
}

TEST(CurveTransfer, ReadReplacesKeysAndInvalidatesCaches)
{
    CheckCurveRoundTrip<float>();
    CheckCurveRoundTrip<Vector3f>();
    CheckCurveRoundTrip<Quaternionf>();
}

TEST(GradientTransfer, FieldsVersionAndSize)
{
    Gradient g = MakeGradient();
    RecordingTransfer writer;
    writer.TransferRoot(g);
    EXPECT_EQ(writer.Describe(), ExpectedGradientNodes());
    EXPECT_EQ(writer.nodes[0].version, 2);
    EXPECT_EQ(writer.streamSize, 168u);
    EXPECT_TRUE(writer.Find("m_NumAlphaKeys")->aligned);
    EXPECT_EQ(writer.values[kModeValue], 1.0);
    EXPECT_EQ(writer.values[kNumColorKeysValue], 3.0);
    EXPECT_EQ(writer.values[kNumAlphaKeysValue], 2.0);
    EXPECT_EQ(writer.values[32], double(g.GetColorKeyTime(0)));

    // Read back into a default gradient: every field arrives.
    Gradient target;
    RecordingTransfer reader(writer.values);
    reader.TransferRoot(target);
    EXPECT_FALSE(reader.inputExhausted);
    EXPECT_TRUE(SameGradient(target, g));
}

TEST(GradientTransfer, ReadRepairsKeyCounts)
{
    Gradient g = MakeGradient();
    RecordingTransfer writer;
    writer.TransferRoot(g);

    const struct { double colorCount, alphaCount; int expectedColor, expectedAlpha; } cases[] = {
        { 0, 1, 2, 2 },
        { 1, 0, 2, 2 },
        { 5, 8, 5, 8 },
        { 200, 9, 8, 8 },  // damaged data never reaches past the eight keys
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.colorCount << ", " << c.alphaCount);
        std::vector<double> values = writer.values;
        values[kNumColorKeysValue] = c.colorCount;
        values[kNumAlphaKeysValue] = c.alphaCount;
        Gradient target;
        RecordingTransfer reader(values);
        reader.TransferRoot(target);
        EXPECT_EQ(target.GetNumColorKeys(), c.expectedColor);
        EXPECT_EQ(target.GetNumAlphaKeys(), c.expectedAlpha);
        if (c.colorCount < 2)
        {
            EXPECT_EQ(target.GetColorKeyTime(0), 0);
            EXPECT_EQ(target.GetColorKeyTime(1), 65535);
            EXPECT_EQ(target.GetKey(1).r, target.GetKey(0).r);
            EXPECT_EQ(target.GetKey(1).g, target.GetKey(0).g);
            EXPECT_EQ(target.GetKey(1).b, target.GetKey(0).b);
        }
        if (c.alphaCount < 2)
        {
            EXPECT_EQ(target.GetAlphaKeyTime(0), 0);
            EXPECT_EQ(target.GetAlphaKeyTime(1), 65535);
            EXPECT_EQ(target.GetKey(1).a, target.GetKey(0).a);
        }
        PackedGradient table;
        target.BuildPacked(table);
        EXPECT_LE(table.count, PackedGradient::kMaxEntries);
    }
}

TEST(GradientTransfer, VersionOneKeysAreBytes)
{
    // Keys as 32-bit colours (bytes r, g, b, a), then the version-2 fields as before.
    std::vector<double> values;
    const uint8_t bytes[8][4] = { { 255, 0, 51, 255 }, { 0, 255, 0, 128 }, { 0, 0, 0, 0 }, { 1, 2, 3, 4 }, {}, {}, {}, { 10, 20, 30, 40 } };
    for (const auto& b : bytes)
    {
        uint32_t rgba;
        std::memcpy(&rgba, b, 4);
        values.push_back(rgba);
    }
    for (int i = 0; i < 8; ++i)
        values.push_back(i == 1 ? 65535 : 0);  // ctime
    for (int i = 0; i < 8; ++i)
        values.push_back(i == 1 ? 65535 : 0);  // atime
    values.insert(values.end(), { 0, 2, 2 });

    Gradient target;
    RecordingTransfer reader(values);
    reader.SetStoredVersion("GradientNEW", 1);
    reader.TransferRoot(target);
    EXPECT_FALSE(reader.inputExhausted);
    ASSERT_NE(reader.Find("key0"), nullptr);
    EXPECT_EQ(reader.Find("key0")->type, "ColorRGBA");
    EXPECT_NE(reader.Find("rgba"), nullptr);
    EXPECT_EQ(reader.Find("r"), nullptr);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.GetKey(i), ColorRGBAf(bytes[i][0] / 255.0f, bytes[i][1] / 255.0f, bytes[i][2] / 255.0f, bytes[i][3] / 255.0f));
    }
    EXPECT_EQ(target.GetColorKeyTime(1), 65535);
    EXPECT_EQ(target.GetNumColorKeys(), 2);
}
