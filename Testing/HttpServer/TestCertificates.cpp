/*
 * Makes, in memory and once per process, an EC key and a certificate in DER and PEM form for each
 * of three roles: a test authority, a server certificate signed by it, and a self-signed one. The
 * first call of GetTestCertificates runs Make, which creates the keys, then signs the certificates
 * with them, drawing on a single random generator. Failures travel up as false, and the callers
 * then get null. Later calls return the same set, so a client given the authority's certificate
 * can check the server's for the whole run.
 */
#include "Testing/HttpServer/TestCertificates.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
    // The generator keeps a pointer to the entropy context beside it, so an object must stay where
    // it was built and is passed on by reference. For the same reason the destructor frees the
    // generator before its source.
    struct Random
    {
        mbedtls_entropy_context entropy;
        mbedtls_ctr_drbg_context drbg;
        Random()
        {
            mbedtls_entropy_init(&entropy);
            mbedtls_ctr_drbg_init(&drbg);
            const char personal[] = "velto-test-certificates";
            (void)mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, reinterpret_cast<const unsigned char*>(personal), sizeof(personal));
        }
        ~Random()
        {
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_entropy_free(&entropy);
        }
    };

    // The caller initialises key beforehand and frees it afterwards, also when this returns false.
    // pem is written only on success.
    bool MakeKey(Random& random, mbedtls_pk_context& key, std::string& pem)
    {
        if (mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0)
            return false;
        if (mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key), mbedtls_ctr_drbg_random, &random.drbg) != 0)
            return false;
        unsigned char buffer[4096];
        if (mbedtls_pk_write_key_pem(&key, buffer, sizeof(buffer)) != 0)
            return false;
        pem = reinterpret_cast<const char*>(buffer);
        return true;
    }

    // Passing the same key and the same name as subject and issuer gives a self-signed
    // certificate. Fills only the certificate fields of out; its keyPem comes from MakeKey.
    bool MakeCertificate(Random& random, mbedtls_pk_context& subjectKey, mbedtls_pk_context& issuerKey, const char* subject, const char* issuer,
                         bool authority, int serial, TestCertificate& out)
    {
        mbedtls_x509write_cert writer;
        mbedtls_x509write_crt_init(&writer);
        mbedtls_mpi serialNumber;
        mbedtls_mpi_init(&serialNumber);
        // From here on a failed step makes ok false and the later checked steps are skipped, but
        // control still reaches the two frees at the end.
        bool ok = mbedtls_mpi_lset(&serialNumber, serial) == 0;
        mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
        mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
        mbedtls_x509write_crt_set_subject_key(&writer, &subjectKey);
        mbedtls_x509write_crt_set_issuer_key(&writer, &issuerKey);
        ok = ok && mbedtls_x509write_crt_set_serial(&writer, &serialNumber) == 0;
        ok = ok && mbedtls_x509write_crt_set_subject_name(&writer, subject) == 0;
        ok = ok && mbedtls_x509write_crt_set_issuer_name(&writer, issuer) == 0;
        ok = ok && mbedtls_x509write_crt_set_validity(&writer, "20200101000000", "20491231235959") == 0;
        // The -1 sets no limit on the length of the chain below an authority.
        ok = ok && mbedtls_x509write_crt_set_basic_constraints(&writer, authority ? 1 : 0, -1) == 0;
        ok = ok && mbedtls_x509write_crt_set_subject_key_identifier(&writer) == 0;
        ok = ok && mbedtls_x509write_crt_set_authority_key_identifier(&writer) == 0;
        if (authority)
            ok = ok && mbedtls_x509write_crt_set_key_usage(&writer, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN) == 0;
        else
        {
            // subjectAltName: iPAddress 127.0.0.1
            const unsigned char altName[] = {0x30, 0x06, 0x87, 0x04, 0x7F, 0x00, 0x00, 0x01};
            // The self-signed certificate gets this extension too, so it names the same address as
            // the server's and differs from it in who signed it. The 0 marks the extension as not
            // critical.
            ok = ok && mbedtls_x509write_crt_set_extension(&writer, MBEDTLS_OID_SUBJECT_ALT_NAME, MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME), 0,
                                                           altName, sizeof(altName)) == 0;
        }
        unsigned char buffer[4096];
        if (ok)
        {
            int length = mbedtls_x509write_crt_der(&writer, buffer, sizeof(buffer), mbedtls_ctr_drbg_random, &random.drbg);
            ok = length > 0;
            // mbedtls writes DER at the end of the buffer, not at its start: a length of 500 means
            // the bytes from 3596 up to 4096.
            if (ok)
                out.certificateDer.assign(buffer + sizeof(buffer) - length, buffer + sizeof(buffer));
        }
        if (ok)
        {
            // Reuses the buffer, which is possible because the DER bytes are already copied out.
            // This call signs anew, so the two forms need not match byte for byte.
            ok = mbedtls_x509write_crt_pem(&writer, buffer, sizeof(buffer), mbedtls_ctr_drbg_random, &random.drbg) == 0;
            if (ok)
                out.certificatePem = reinterpret_cast<const char*>(buffer);
        }
        mbedtls_mpi_free(&serialNumber);
        mbedtls_x509write_crt_free(&writer);
        return ok;
    }

    bool Make(TestCertificates& out)
    {
        Random random;
        mbedtls_pk_context authorityKey, serverKey, selfKey;
        // All three are initialised before the first key is made, because the frees below run even
        // for keys that a failure left unmade.
        mbedtls_pk_init(&authorityKey);
        mbedtls_pk_init(&serverKey);
        mbedtls_pk_init(&selfKey);
        bool ok = MakeKey(random, authorityKey, out.authority.keyPem) && MakeKey(random, serverKey, out.server.keyPem) &&
                  MakeKey(random, selfKey, out.selfSigned.keyPem);
        ok = ok && MakeCertificate(random, authorityKey, authorityKey, "CN=Velto Test CA,O=Velto Tests", "CN=Velto Test CA,O=Velto Tests", true, 1, out.authority);
        // The issuer text must equal the authority's subject above, since clients find the issuer
        // by name before they check the signature.
        ok = ok && MakeCertificate(random, serverKey, authorityKey, "CN=127.0.0.1,O=Velto Tests", "CN=Velto Test CA,O=Velto Tests", false, 2, out.server);
        ok = ok && MakeCertificate(random, selfKey, selfKey, "CN=Velto Self Signed,O=Velto Tests", "CN=Velto Self Signed,O=Velto Tests", false, 3, out.selfSigned);
        mbedtls_pk_free(&authorityKey);
        mbedtls_pk_free(&serverKey);
        mbedtls_pk_free(&selfKey);
        return ok;
    }
}

const TestCertificates* GetTestCertificates()
{
    // A failed attempt also completes the call_once, so it is not repeated: every later call
    // returns null as well. Threads arriving during the first call wait for it to end.
    static std::once_flag once;
    static std::unique_ptr<TestCertificates> certificates;
    std::call_once(once, [] {
        auto made = std::make_unique<TestCertificates>();
        // The set is published only when complete, so callers see all three certificates or null,
        // never a part. It stays owned here; callers must not delete it.
        if (Make(*made))
            certificates = std::move(made);
        else
            fprintf(stderr, "test certificates: mbedtls could not make them\n");
    });
    return certificates.get();
}
