/*
 * Exercises the certificate functions with input that parses, input that is rejected and states
 * that block parsing, checking both the returned list and what is left in the caller's state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/TLS/TLSInterface.h"
#include "Testing/HttpServer/TestCertificates.h"

TEST(TLSInterface, ParsesADerCertificateAndReadsItsSubject)
{
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    ErrorState state = ErrorStateCreate();
    X509List* list = X509ListParseDer(certificates->selfSigned.certificateDer.data(), certificates->selfSigned.certificateDer.size(), &state);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(kTlsErrorSuccess, state.code);
    char subject[256];
    ASSERT_TRUE(X509ListGetSubject(list, subject, sizeof(subject)));
    EXPECT_NE(nullptr, strstr(subject, "CN=Velto Self Signed"));
    EXPECT_TRUE(X509ListIsSelfSigned(list));
    X509ListFree(list);
    // Freeing null must be accepted and do nothing.
    X509ListFree(nullptr);
}

TEST(TLSInterface, FailuresGoToTheStateAndStick)
{
    ErrorState state = ErrorStateCreate();
    const uint8_t byte = 0;
    // The pointer is valid but the length is 0, so the argument check answers before the library
    // runs and reserved stays 0.
    EXPECT_EQ(nullptr, X509ListParseDer(&byte, 0, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    EXPECT_EQ(0, state.reserved);

    ErrorState garbage = ErrorStateCreate();
    const uint8_t junk[] = {0x30, 0x03, 0x01, 0x02, 0x03, 0x04};
    // These bytes pass the argument check, so the failure comes from the library and its negative
    // number lands in reserved.
    EXPECT_EQ(nullptr, X509ListParseDer(junk, sizeof(junk), &garbage));
    EXPECT_EQ(kTlsErrorParseFailed, garbage.code);
    EXPECT_LT(garbage.reserved, 0);

    // An error sticks: a valid certificate does not parse with that state, which stays as it was.
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    ErrorState before = garbage;
    EXPECT_EQ(nullptr, X509ListParseDer(certificates->server.certificateDer.data(), certificates->server.certificateDer.size(), &garbage));
    EXPECT_EQ(before.code, garbage.code);
    EXPECT_EQ(before.reserved, garbage.reserved);

    ErrorState wrongMagic = ErrorStateCreate();
    wrongMagic.magic = 1;
    // The code still says success, so only the magic check can refuse this state. Had parsing gone
    // ahead, the junk would have changed code to kTlsErrorParseFailed.
    EXPECT_EQ(nullptr, X509ListParseDer(junk, sizeof(junk), &wrongMagic));
    EXPECT_EQ(1u, wrongMagic.magic);
    EXPECT_EQ(kTlsErrorSuccess, wrongMagic.code);
    EXPECT_EQ(0, wrongMagic.reserved);
}
