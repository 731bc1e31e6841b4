// The Java interop classes over the player's own native layer, which has no Java virtual machine
// behind it: checked calls answer zero, null or false without raising, and every construction by
// class name fails because the class lookup's class is not found.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ManagedApi/CoreModule/AndroidJavaApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    managed::String* InertName(const char* text) { return managed::StringNew(text); }

    // "Namespace.Class: message" of the managed exception the call raised; empty when none.
    std::string InertRaised(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            std::string text = std::string(managed::ClassGetNamespace(managed::ObjectGetClass(exception))) + "." +
                               managed::ClassGetName(managed::ObjectGetClass(exception)) + ": " + message;
            managed::FreeText(message);
            return text;
        }
        return "";
    }
}

TEST(AndroidJavaInert, CheckedCallsAnswerEmptyResults)
{
    using namespace VeltoEngine;
    managed::Array* noArgs = managed::ArrayNew(managed::ClassOf<jvalue>(), 0);
    EXPECT_EQ("", InertRaised([&] {
                  AndroidJNIChecked_RaisePendingJavaException();
                  EXPECT_EQ(0, AndroidJNIChecked_FindClass(InertName("java/lang/String")));
                  EXPECT_EQ(0, AndroidJNIChecked_GetMethodID(0, InertName("toString"), InertName("()Ljava/lang/String;"), false));
                  EXPECT_EQ(0, AndroidJNIChecked_NewObject(0, 0, noArgs));
                  EXPECT_EQ(nullptr, AndroidJNIChecked_GetStringUTFChars(0));
                  EXPECT_EQ(0, AndroidJNIChecked_GetArrayLength(0));
                  EXPECT_EQ(nullptr, AndroidJNIChecked_FromArray(JavaKind::Int, 0));
                  managed::Object* flag = AndroidJNIChecked_CallMethod(JavaKind::Boolean, false, 0, 0, noArgs);
                  ASSERT_NE(nullptr, flag);
                  EXPECT_FALSE(*static_cast<const bool*>(managed::ObjectUnbox(flag)));
                  managed::Object* number = AndroidJNIChecked_CallMethod(JavaKind::Float, true, 0, 0, noArgs);
                  ASSERT_NE(nullptr, number);
                  EXPECT_EQ(0.0f, *static_cast<const float*>(managed::ObjectUnbox(number)));
                  EXPECT_EQ(nullptr, AndroidJNIChecked_CallMethod(JavaKind::String, false, 0, 0, noArgs));
                  // Resolution finds nothing, and says nothing about it.
                  EXPECT_EQ(0, AndroidJNIHelper_ResolveMethodID(0, InertName("run"), InertName("()V"), false));
              }));
}

TEST(AndroidJavaInert, ConstructionByClassNameFailsWithTheZeroReferenceException)
{
    using namespace VeltoEngine;
    const std::string zeroClass = "System.Exception: JNI: Init'd AndroidJavaType with null ptr!";
    EXPECT_EQ(zeroClass, InertRaised([] { (void)NewAndroidJavaInstance(InertName("java.lang.StringBuilder"), nullptr); }));
    EXPECT_EQ(zeroClass, InertRaised([] { (void)NewAndroidJavaType(InertName("java/lang/System")); }));
    EXPECT_EQ(zeroClass, InertRaised([] {
                  auto* proxy = static_cast<AndroidJavaProxy*>(managed::ObjectNew(managed::ClassOf<AndroidJavaProxy>()));
                  AndroidJavaProxy_Construct(proxy, InertName("java.lang.Runnable"));
              }));
    // The failure is not cached: each use asks again.
    EXPECT_EQ(zeroClass, InertRaised([] { (void)AndroidJavaInstance_ClassOfClasses(); }));
}
