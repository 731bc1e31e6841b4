#pragma once
// Certificates made at test time: a test CA, a server certificate for the IP address 127.0.0.1
// signed by it, and a self-signed server certificate for the same address. Keys are P-256.
#include <cstdint>
#include <string>
#include <vector>

struct TestCertificate
{
    std::string certificatePem;
    std::string keyPem;
    std::vector<uint8_t> certificateDer;
};

struct TestCertificates
{
    TestCertificate authority;
    TestCertificate server;      // signed by the authority
    TestCertificate selfSigned;  // signed by its own key
};

// Made once per process; false on failure (the reason on stderr).
[[nodiscard]] const TestCertificates* GetTestCertificates();
