// Ranged module fields: every transfer kind clamps the member right after the field, a streamed
// write carries the value as it was, and a safe read clamps also when the field is missing; curve
// fields rebuild their optimised form every time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"

namespace
{
    // Order matters here: the float kinds come first and the int kinds start at
    // kClampedNonNegativeInt, because ClampedTestIsInt tells them apart with one comparison. A new
    // float kind has to go above that entry and a new int kind below it, and each needs its own
    // case in ClampedTestModule::Transfer.
    enum ClampedTestField
    {
        kClampedNonNegativeFloat,
        kClamped01Float,
        kClampedAtLeast001Float,
        kClamped0To90Float,
        kClamped0To360Float,
        kClampedNonNegativeInt,
        kClamped0To3Int,
        kClampedModeInt,
        kClamped0To7Int,
        kClampedAtLeastOneInt,
    };

    bool ClampedTestIsInt(ClampedTestField field) { return field >= kClampedNonNegativeInt; }

    // One ranged field "value", transferred through the function under test.
    struct ClampedTestModule
    {
        // Chosen at run time, so a single struct can exercise all the ranged transfers. It decides
        // which of f and i is transferred; the other member stays untouched.
        ClampedTestField field = kClamped01Float;
        float f = 0.0f;
        int32_t i = 0;

        // ClampedTestStored returns the same type string and also names its field "value", so its
        // data can be read back as if this module had written it.
        static const char* GetTypeString() { return "ClampedTestModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // There is no default branch: an enumerator without a case would transfer nothing, and
            // the member would keep its old value unclamped.
            switch (field)
            {
                case kClampedNonNegativeFloat: TransferNonNegativeFloat(f, "value", transfer); break;
                case kClamped01Float: TransferClamped01Float(f, "value", transfer); break;
                case kClampedAtLeast001Float: TransferAtLeast001Float(f, "value", transfer); break;
                case kClamped0To90Float: TransferClamped0To90Float(f, "value", transfer); break;
                case kClamped0To360Float: TransferClamped0To360Float(f, "value", transfer); break;
                case kClampedNonNegativeInt: TransferNonNegativeInt(i, "value", transfer); break;
                case kClamped0To3Int: TransferClamped0To3Int(i, "value", transfer); break;
                case kClampedModeInt: TransferModeInt(i, "value", transfer); break;
                case kClamped0To7Int: TransferClamped0To7Int(i, "value", transfer); break;
                case kClampedAtLeastOneInt: TransferIntAtLeastOne(i, "value", transfer); break;
            }
        }
        // Int fields are compared as floats so that one table serves both kinds. The conversion is
        // exact up to 2^24, well above the largest int in the table, 70000.
        float Value() const { return ClampedTestIsInt(field) ? float(i) : f; }
        void SetValue(float v)
        {
            // The cast drops any fraction, so rows for int kinds should hold whole numbers.
            if (ClampedTestIsInt(field))
                i = int32_t(v);
            else
                f = v;
        }
    };

    // The stored data: the field as written without a clamp (or not at all).
    struct ClampedTestStored
    {
        bool isInt = false;
        bool present = true;
        float f = 0.0f;
        int32_t i = 0;

        static const char* GetTypeString() { return "ClampedTestModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Checked before isInt, so a missing field wins over either kind. The data then holds
            // one int named "other", and a lookup of "value" by name finds nothing.
            if (!present)
                transfer.Transfer(i, "other");
            else if (isInt)
                transfer.Transfer(i, "value");
            else
                transfer.Transfer(f, "value");
        }
    };

    // Runs every row through four paths: a streamed read, a safe read, a remap and type tree
    // generation. The two reads are repeated with swapped byte order.
    TEST(ClampedTransfers, StoredValuesReadBackInRange)
    {
        struct Case
        {
            ClampedTestField field;
            // Held as float for int kinds too; the loop casts it to int32_t for those.
            float stored;
            float expected;
        };
        // Rows take values below, inside or above a range, for example 91 with a limit of 90
        // giving 90. No expected value is negative, which the sign checks below depend on. Results
        // are compared exactly, so an in-range value must come back unchanged.
        const Case cases[] = {
            { kClampedNonNegativeFloat, -3.0f, 0.0f }, { kClampedNonNegativeFloat, 1e6f, 1e6f },
            { kClampedNonNegativeFloat, -0.0f, 0.0f },
            { kClamped01Float, -0.5f, 0.0f }, { kClamped01Float, 0.25f, 0.25f }, { kClamped01Float, 1.5f, 1.0f },
            { kClamped01Float, -0.0f, 0.0f },
            { kClampedAtLeast001Float, 0.0f, 0.01f }, { kClampedAtLeast001Float, 0.5f, 0.5f },
            { kClamped0To90Float, -1.0f, 0.0f }, { kClamped0To90Float, 45.0f, 45.0f }, { kClamped0To90Float, 91.0f, 90.0f },
            { kClamped0To360Float, 400.0f, 360.0f }, { kClamped0To360Float, 359.0f, 359.0f },
            { kClampedNonNegativeInt, -4.0f, 0.0f }, { kClampedNonNegativeInt, 70000.0f, 70000.0f },
            { kClamped0To3Int, 5.0f, 3.0f }, { kClamped0To3Int, -2.0f, 0.0f }, { kClamped0To3Int, 2.0f, 2.0f },
            { kClampedModeInt, 4.0f, 3.0f },
            { kClamped0To7Int, 12.0f, 7.0f }, { kClamped0To7Int, -1.0f, 0.0f }, { kClamped0To7Int, 6.0f, 6.0f },
            { kClampedAtLeastOneInt, 0.0f, 1.0f }, { kClampedAtLeastOneInt, -5.0f, 1.0f }, { kClampedAtLeastOneInt, 3.0f, 3.0f },
        };
        for (const Case& c : cases)
        {
            // Added to failure messages, since the assertions sit in a loop and their line alone
            // would not tell which row failed. The field appears as its enum number.
            const std::string what = "field " + std::to_string(int(c.field)) + " stored " + std::to_string(c.stored);
            ClampedTestStored stored;
            // Both f and i are filled below, and this flag picks the one that is written.
            stored.isInt = ClampedTestIsInt(c.field);
            stored.f = c.stored;
            stored.i = int32_t(c.stored);
            // The same flags go to the write and the read; bytes written swapped only make sense
            // to a reader that swaps them back.
            for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
            {
                ClampedTestModule streamed;
                streamed.field = c.field;
                dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored, flags);
                gradienttest::ReadStreamed(streamed, bytes, flags);
                EXPECT_EQ(c.expected, streamed.Value()) << what;
                // EXPECT_EQ treats -0.0f and 0.0f as equal, so the rows storing -0.0f need this
                // sign check to prove that the result is positive zero.
                EXPECT_FALSE(std::signbit(streamed.Value())) << what;

                ClampedTestModule safe;
                safe.field = c.field;
                gradienttest::SafeReadFrom(stored, safe, flags);
                EXPECT_EQ(c.expected, safe.Value()) << what;
                EXPECT_FALSE(std::signbit(safe.Value())) << what;
            }

            // The kinds that neither read nor write clamp the member as well.
            ClampedTestModule remapped;
            remapped.field = c.field;
            // Nothing is read from stored data on these paths, so the out-of-range value has to be
            // put in the member beforehand.
            remapped.SetValue(c.stored);
            gradienttest::Remap(remapped);
            EXPECT_EQ(c.expected, remapped.Value()) << what;
            ClampedTestModule generated;
            generated.field = c.field;
            generated.SetValue(c.stored);
            TypeTree tree;
            // Building the tree runs Transfer on the object itself, so it changes the member as
            // well as describing it: a 12 in a 0 to 7 field is 7 afterwards.
            GenerateTypeTreeOf(generated, tree);
            EXPECT_EQ(c.expected, generated.Value()) << what;
            TypeTreeIterator node = tree.Root().FindChild("value");
            // An assert rather than an expect, because the next checks use the node. A failure
            // here ends the whole test, including the remaining rows.
            ASSERT_FALSE(node.IsNull());
            EXPECT_STREQ(stored.isInt ? "int" : "float", node.Type());
            EXPECT_EQ(4, node.GetNode().m_ByteSize);
        }
    }

    TEST(ClampedTransfers, AStreamedWriteCarriesTheValueAsItWasAndThenClamps)
    {
        ClampedTestModule module;
        module.field = kClamped01Float;
        module.f = 1.5f;
        dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module);
        // Guards the copy below, which takes four bytes from the buffer.
        ASSERT_EQ(4u, bytes.size());
        float written = 0.0f;
        std::memcpy(&written, bytes.data(), 4);
        // The order is write, then clamp: the bytes hold 1.5 while the member has already become
        // 1.0.
        EXPECT_EQ(1.5f, written);
        EXPECT_EQ(1.0f, module.f);

        // Reuses the same object. Switching the field makes i the transferred member, and f no
        // longer takes part.
        module.field = kClamped0To7Int;
        module.i = 12;
        bytes = gradienttest::WriteStreamed(module);
        int32_t writtenInt = 0;
        std::memcpy(&writtenInt, bytes.data(), 4);
        EXPECT_EQ(12, writtenInt);
        EXPECT_EQ(7, module.i);
    }

    TEST(ClampedTransfers, ASafeReadWithoutTheFieldStillClamps)
    {
        ClampedTestStored stored;
        stored.present = false;
        ClampedTestModule module;
        module.field = kClamped01Float;
        // With no stored value to replace it, this is the number the clamp works on, and -2
        // becomes 0.
        module.f = -2.0f;
        gradienttest::SafeReadFrom(stored, module);
        EXPECT_EQ(0.0f, module.f);
        module.f = 0.5f;  // in range: left alone
        gradienttest::SafeReadFrom(stored, module);
        EXPECT_EQ(0.5f, module.f);
        module.field = kClamped0To7Int;
        module.i = 9;
        gradienttest::SafeReadFrom(stored, module);
        EXPECT_EQ(7, module.i);
    }

    // A vector and a bool field beside each other, as modules hold them.
    struct ClampedTestVectorAndBool
    {
        Vector3f v = Vector3f(1.0f, -2.0f, 3.5f);
        bool on = true;
        static const char* GetTypeString() { return "ClampedTestVectorAndBool"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferVector3fField(v, "range", transfer);
            // The bool takes one byte, so the Align call after it pads the data to a four-byte
            // boundary.
            TransferBoolField(on, "on", transfer);
            transfer.Align();
        }
    };

    TEST(ClampedTransfers, VectorAndBoolFieldsKeepTheirStoredForms)
    {
        ClampedTestVectorAndBool value;
        TypeTree tree;
        GenerateTypeTreeOf(value, tree);
        TypeTreeIterator range = tree.Root().FindChild("range");
        ASSERT_FALSE(range.IsNull());
        EXPECT_STREQ("Vector3f", range.Type());
        // Masked with the flag under test, so other bits in m_MetaFlag don't affect the result.
        EXPECT_EQ(uint32_t(kMetaFlagVectorValue), range.GetNode().m_MetaFlag & kMetaFlagVectorValue);
        int count = 0;
        for (TypeTreeIterator c = range.Children(); !c.IsNull(); c = c.Next(), ++count)
        {
            EXPECT_STREQ("float", c.Type());
            EXPECT_EQ(4, c.GetNode().m_ByteSize);
        }
        // Needed beside the checks in the loop, which would pass without running if the node had
        // no children.
        EXPECT_EQ(3, count);
        TypeTreeIterator on = tree.Root().FindChild("on");
        ASSERT_FALSE(on.IsNull());
        EXPECT_STREQ("bool", on.Type());
        EXPECT_EQ(1, on.GetNode().m_ByteSize);

        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            ClampedTestVectorAndBool back;
            // Both members are set away from the source's values, so the checks pass only if the
            // read really filled them.
            back.v = Vector3f(0, 0, 0);
            back.on = false;
            gradienttest::SafeReadFrom(value, back, flags);
            EXPECT_TRUE(back.v == value.v);
            EXPECT_TRUE(back.on);
            ClampedTestVectorAndBool streamed;
            streamed.on = false;
            dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(value, flags);
            // Three floats make 12 bytes, the bool adds 1 and the alignment 3 more, giving 16.
            EXPECT_EQ(16u, bytes.size());
            gradienttest::ReadStreamed(streamed, bytes, flags);
            EXPECT_TRUE(streamed.v == value.v);
            EXPECT_TRUE(streamed.on);
        }
    }

    // A curve field beside a plain one, through the unclamped and the clamped curve transfers.
    struct ClampedTestCurves
    {
        MinMaxCurve plain = MinMaxCurve(kMemParticles);
        MinMaxCurve ranged = MinMaxCurve(kMemParticles);
        // When false, Transfer returns before touching either curve, so an object written this way
        // holds neither field.
        bool withCurves = true;
        static const char* GetTypeString() { return "ClampedTestCurves"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            if (!withCurves)
                return;
            TransferMinMaxCurveField(plain, "plain", transfer);
            TransferClampedCurveField(ranged, "ranged", 0.0f, 100000.0f, transfer);
        }
    };

    // The same stored layout read without clamps.
    struct ClampedTestRawCurves
    {
        MinMaxCurve plain = MinMaxCurve(kMemParticles);
        MinMaxCurve ranged = MinMaxCurve(kMemParticles);
        static const char* GetTypeString() { return "ClampedTestCurves"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(plain, "plain");
            transfer.Transfer(ranged, "ranged");
        }
    };

    // Gives the curve two keys, value 0 at time 0 and value 2 at time 1, so it passes through 1
    // halfway. The evaluation check in the test below relies on that midpoint.
    void ClampedTestCurveKeys(MinMaxCurve& curve)
    {
        curve.SetMode(kMinMaxCurveCurve);
        const Keyframe keys[2] = { Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f) };
        curve.GetOrCreateMaxCurve().Assign(keys, keys + 2);
    }

    TEST(ClampedTransfers, CurveFieldsRebuildTheirOptimisedFormAndClampTheirScalars)
    {
        ClampedTestCurves value;
        ClampedTestCurveKeys(value.plain);
        ClampedTestCurveKeys(value.ranged);
        // Both scalars start outside the 0 to 100000 range of the "ranged" field, one above and
        // one below, so both ends are tried in one pass.
        value.ranged.scalar = 250000.0f;
        value.ranged.minScalar = -3.0f;
        value.plain.flags = 0;  // stale: the transfer rebuilds it
        value.ranged.flags = 0;

        TypeTree tree;
        GenerateTypeTreeOf(value, tree);
        EXPECT_STREQ("MinMaxCurve", tree.Root().FindChild("plain").Type());
        EXPECT_STREQ("MinMaxCurve", tree.Root().FindChild("ranged").Type());
        // The flags were zeroed above, so the optimised state seen here comes from the type tree
        // pass.
        EXPECT_TRUE(value.plain.IsOptimized());
        EXPECT_EQ(100000.0f, value.ranged.scalar);
        EXPECT_EQ(0.0f, value.ranged.minScalar);
        // The polynomial form carries the clamped scalar.
        ASSERT_TRUE(value.ranged.IsOptimized());
        // Halfway the keys give 1, and 1 times the clamped scalar is 100000. A form built before
        // the clamp would give about 250000, far outside the tolerance of 1.
        EXPECT_NEAR(100000.0f, value.ranged.Evaluate(0.5f, 0.0f), 1.0f);

        // A streamed write carries the scalar as it was.
        value.ranged.scalar = 250000.0f;
        dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(value);
        EXPECT_EQ(100000.0f, value.ranged.scalar);
        ClampedTestRawCurves raw;
        // The same bytes are read twice: without clamps they show the 250000 that was written, and
        // through ClampedTestCurves they give 100000.
        gradienttest::ReadStreamed(raw, bytes);
        EXPECT_EQ(250000.0f, raw.ranged.scalar);
        ClampedTestCurves streamed;
        gradienttest::ReadStreamed(streamed, bytes);
        EXPECT_EQ(100000.0f, streamed.ranged.scalar);
        EXPECT_TRUE(streamed.plain.IsOptimized());

        // A safe read without the fields still rebuilds and clamps.
        ClampedTestCurves missing;
        missing.withCurves = false;
        // Keeps withCurves true, so its Transfer still asks for both curves although the source
        // wrote neither. The stale flags and the -7 set below are then what the rebuild and the
        // clamp work on.
        ClampedTestCurves target;
        ClampedTestCurveKeys(target.plain);
        target.plain.flags = 0;
        target.ranged.scalar = -7.0f;
        gradienttest::SafeReadFrom(missing, target);
        EXPECT_TRUE(target.plain.IsOptimized());
        EXPECT_EQ(0.0f, target.ranged.scalar);
    }

    // Calls the two clamp functions directly, with no transfer. The symmetric one bounds to
    // -100000 through 100000, the other to 0 through 100000.
    TEST(ClampedTransfers, TheModuleCurveClampsBoundBothScalars)
    {
        struct Case
        {
            bool symmetric;
            float scalar, minScalar;
            float expectedScalar, expectedMin;
        };
        // Each scalar is bounded on its own and the pair is not put in order: -5 with 3 passes the
        // symmetric clamp unchanged, and -5 with 200000 becomes 0 with 100000, leaving minScalar
        // the larger.
        const Case cases[] = {
            { true, 200000.0f, -200000.0f, 100000.0f, -100000.0f },
            { true, -5.0f, 3.0f, -5.0f, 3.0f },
            { false, -5.0f, 200000.0f, 0.0f, 100000.0f },
            { false, 4.0f, 2.0f, 4.0f, 2.0f },
        };
        for (const Case& c : cases)
        {
            MinMaxCurve curve(kMemParticles);
            curve.SetMode(kMinMaxCurveTwoScalars);
            curve.scalar = c.scalar;
            curve.minScalar = c.minScalar;
            if (c.symmetric)
                ClampCurveSymmetric(curve);
            else
                ClampCurveNonNegative(curve);
            EXPECT_EQ(c.expectedScalar, curve.scalar);
            EXPECT_EQ(c.expectedMin, curve.minScalar);
        }
    }
}
