// fwpkg's signing: key pairs, signed builds that standard tools (sha256sum,
// openssl) verify, and check and show with a trust folder, run as a release
// engineer would on real folders and zips.
#include "command_output.h"
#include "temp_dir.h"
#include "test_signer.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace norvane_test {
namespace {

const std::string FWPKG = FWPKG_BINARY;

class fwpkg_signing_test : public testing::Test {
protected:
    fwpkg_signing_test()
        : firmware_(dir_.file("firmware")), trust_(dir_.file("trust")), zip_(dir_.file("package.zip"))
    {
        ::mkdir(firmware_.c_str(), 0755);
        ::mkdir(trust_.c_str(), 0755);
        write_file_bytes(firmware_ + "/main.bin", std::string(5000, 'm') + "end");
        write_file_bytes(firmware_ + "/Panel.bin", "panel firmware\n");
    }

    // Makes the key pair NAME in the test folder; returns its fingerprint.
    std::string keygen(const std::string& name)
    {
        const command_output made = run_command(FWPKG + " keygen '" + dir_.file(name) + "'");
        EXPECT_EQ(0, made.status) << made.err;
        const std::string marker = "fingerprint ";
        const size_t at = made.out.find(marker);
        return at == std::string::npos ? "" : made.out.substr(at + marker.size(), 64);
    }

    command_output build(const std::string& extra)
    {
        return run_command(FWPKG + " build '" + firmware_ + "' -o '" + zip_ +
                           "' --version 2.0.0 --type DEVICE_FIRMWARE" + extra);
    }

    // Unpacks the package into a fresh folder and returns its path.
    std::string unpack()
    {
        const std::string folder = dir_.file("unpacked");
        EXPECT_EQ(0, run_command("rm -rf '" + folder + "' && mkdir '" + folder + "' && cd '" +
                                 folder + "' && unzip -q '" + zip_ + "'")
                         .status);
        return folder;
    }

    std::string key(const std::string& name) const { return dir_.file(name); }

    temp_dir dir_;
    std::string firmware_;
    std::string trust_;
    std::string zip_;
};

TEST_F(fwpkg_signing_test, keygen_writes_a_private_key_only_its_owner_reads_and_the_public_half)
{
    const command_output made = run_command("umask 000 && " + FWPKG + " keygen '" + key("release") + "'");
    ASSERT_EQ(0, made.status) << made.err;

    struct stat status;
    ASSERT_EQ(0, ::stat(key("release.key.pem").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777u);
    ASSERT_EQ(0, ::stat(key("release.pub.pem").c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 0777u);
    EXPECT_EQ(0u, read_file_bytes(key("release.key.pem")).find("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_EQ(0u, read_file_bytes(key("release.pub.pem")).find("-----BEGIN PUBLIC KEY-----\n"));

    // openssl reads both as Ed25519, and prints the same fingerprint.
    EXPECT_EQ(0, run_command("openssl pkey -in '" + key("release.key.pem") +
                             "' -noout -text | grep -q '^ED25519 Private-Key:'")
                     .status);
    const command_output fingerprint = run_command(
        "openssl pkey -pubin -in '" + key("release.pub.pem") + "' -outform DER | sha256sum");
    ASSERT_EQ(0, fingerprint.status);
    EXPECT_EQ("wrote " + key("release") + ".key.pem (private: keep it secret) and " + key("release") +
                  ".pub.pem\nfingerprint " + fingerprint.out.substr(0, 64) + "\n",
              made.out);
}

TEST_F(fwpkg_signing_test, keygen_will_not_overwrite_a_key)
{
    keygen("release");
    const std::string private_before = read_file_bytes(key("release.key.pem"));
    const command_output again = run_command(FWPKG + " keygen '" + key("release") + "'");
    EXPECT_EQ(1, again.status);
    EXPECT_EQ("", again.out);
    EXPECT_EQ("fwpkg: will not overwrite " + key("release.key.pem") + "\n", again.err);
    EXPECT_EQ(private_before, read_file_bytes(key("release.key.pem")));
}

TEST_F(fwpkg_signing_test, keygen_into_a_missing_folder_leaves_nothing)
{
    const command_output made = run_command(FWPKG + " keygen '" + key("none/release") + "'");
    EXPECT_EQ(1, made.status);
    EXPECT_EQ("fwpkg: cannot create " + key("none/release.key.pem") +
                  ": No such file or directory\n",
              made.err);
}

TEST_F(fwpkg_signing_test, signed_build_lists_every_file_and_standard_tools_verify_it)
{
    const std::string fingerprint = keygen("release");
    const command_output built = build(" --sign '" + key("release.key.pem") + "'");
    ASSERT_EQ(0, built.status) << built.err;
    EXPECT_NE(std::string::npos,
              built.out.find("signed by the key with fingerprint " + fingerprint + "\n"));

    const std::string folder = unpack();
    // Every file but the two signature files, bytewise sorted, as sha256sum
    // prints them; computed here independently.
    EXPECT_EQ(manifest_of(folder, {"FW_package.xml", "Panel.bin", "main.bin"}),
              read_file_bytes(folder + "/FW_package.sha256"));
    EXPECT_EQ(64u, read_file_bytes(folder + "/FW_package.sha256.sig").size());

    const command_output sums =
        run_command("cd '" + folder + "' && sha256sum --check --strict FW_package.sha256");
    EXPECT_EQ(0, sums.status);
    EXPECT_EQ("FW_package.xml: OK\nPanel.bin: OK\nmain.bin: OK\n", sums.out);
    const command_output signature = run_command(
        "cd '" + folder + "' && openssl pkeyutl -verify -pubin -inkey '" + key("release.pub.pem") +
        "' -rawin -in FW_package.sha256 -sigfile FW_package.sha256.sig");
    EXPECT_EQ(0, signature.status) << signature.err;
    EXPECT_EQ("Signature Verified Successfully\n", signature.out);
}

TEST_F(fwpkg_signing_test, signing_with_an_rfc8032_key_gives_its_deterministic_signature)
{
    const test_signer rfc_key(RFC8032_TEST1_SECRET_HEX);
    write_file_bytes(key("rfc.key.pem"), rfc_key.private_pem());
    ASSERT_EQ(0, build(" --sign '" + key("rfc.key.pem") + "'").status);
    const std::string folder = unpack();
    // Ed25519 signatures are deterministic: the tool's must be the one the
    // independent signer makes of the same manifest.
    EXPECT_EQ(rfc_key.sign(read_file_bytes(folder + "/FW_package.sha256")),
              read_file_bytes(folder + "/FW_package.sha256.sig"));
}

TEST_F(fwpkg_signing_test, signing_key_that_is_not_a_private_key_cannot_run)
{
    keygen("release");
    for (const std::string& wrong : {key("release.pub.pem"), key("missing.key.pem")}) {
        const command_output built = build(" --sign '" + wrong + "'");
        EXPECT_EQ(3, built.status) << wrong;
        EXPECT_EQ("", built.out);
        EXPECT_TRUE(read_file_bytes(zip_).empty()) << "no package may be written";
    }
    EXPECT_EQ("fwpkg: " + key("release.pub.pem") + " holds no unencrypted Ed25519 private key\n",
              build(" --sign '" + key("release.pub.pem") + "'").err);
    EXPECT_EQ("fwpkg: cannot read the key " + key("missing.key.pem") + ": No such file or directory\n",
              build(" --sign '" + key("missing.key.pem") + "'").err);
}

TEST_F(fwpkg_signing_test, check_with_the_trusted_key_verifies_and_names_it)
{
    const std::string fingerprint = keygen("release");
    ASSERT_EQ(0, run_command("cp '" + key("release.pub.pem") + "' '" + trust_ + "/release.pem'").status);
    ASSERT_EQ(0, build(" --sign '" + key("release.key.pem") + "'").status);

    const command_output check = run_command(FWPKG + " check '" + zip_ + "' --trust '" + trust_ + "'");
    EXPECT_EQ(0, check.status) << check.out;
    EXPECT_EQ(zip_ + ": verified: version 2.0.0, type DEVICE_FIRMWARE\nsigned by " + trust_ +
                  "/release.pem, fingerprint " + fingerprint + "\n",
              check.out);
}

TEST_F(fwpkg_signing_test, check_without_trust_accepts_signed_and_unsigned_packages_alike)
{
    keygen("release");
    for (const std::string& sign : {std::string(), " --sign '" + key("release.key.pem") + "'"}) {
        ASSERT_EQ(0, run_command("rm -f '" + zip_ + "'").status);
        ASSERT_EQ(0, build(sign).status);
        const command_output check = run_command(FWPKG + " check '" + zip_ + "'");
        EXPECT_EQ(0, check.status);
        EXPECT_EQ(zip_ + ": verified: version 2.0.0, type DEVICE_FIRMWARE\n", check.out);
    }
}

TEST_F(fwpkg_signing_test, check_with_trust_refuses_an_unsigned_package)
{
    keygen("release");
    ASSERT_EQ(0, run_command("cp '" + key("release.pub.pem") + "' '" + trust_ + "/release.pem'").status);
    ASSERT_EQ(0, build("").status);

    const command_output check = run_command(FWPKG + " check '" + zip_ + "' --trust '" + trust_ + "'");
    EXPECT_EQ(1, check.status);
    EXPECT_EQ(zip_ + ": verification failed\n"
                     "[ERR] verify(): Signature check: the package is not signed. "
                     "missing_file:[FW_package.sha256]\n",
              check.out);
}

TEST_F(fwpkg_signing_test, check_with_trust_refuses_a_package_signed_by_another_key)
{
    keygen("release");
    keygen("other");
    ASSERT_EQ(0, run_command("cp '" + key("release.pub.pem") + "' '" + trust_ + "/release.pem'").status);
    ASSERT_EQ(0, build(" --sign '" + key("other.key.pem") + "'").status);

    const command_output check = run_command(FWPKG + " check '" + zip_ + "' --trust '" + trust_ + "'");
    EXPECT_EQ(1, check.status);
    EXPECT_EQ(zip_ + ": verification failed\n"
                     "[ERR] verify(): Signature check: no trusted key verifies the signature. "
                     "file:[FW_package.sha256.sig] trusted_keys:[1]\n",
              check.out);
}

TEST_F(fwpkg_signing_test, check_with_an_unusable_key_file_refuses_every_package)
{
    keygen("release");
    ASSERT_EQ(0, run_command("cp '" + key("release.pub.pem") + "' '" + trust_ + "/release.pem'").status);
    ASSERT_EQ(0, run_command("cp '" + key("release.key.pem") + "' '" + trust_ + "/oops.pem'").status);
    ASSERT_EQ(0, build(" --sign '" + key("release.key.pem") + "'").status);

    const command_output check = run_command(FWPKG + " check '" + zip_ + "' --trust '" + trust_ + "'");
    EXPECT_EQ(1, check.status);
    EXPECT_EQ(zip_ + ": verification failed\n"
                     "[ERR] verify(): Signature check: a trusted key file cannot be used. key_file:[" +
                  trust_ + "/oops.pem] reason:[holds no PEM public key]\n",
              check.out);
}

TEST_F(fwpkg_signing_test, trust_folder_that_is_missing_or_holds_no_key_cannot_run)
{
    ASSERT_EQ(0, build("").status);
    const command_output missing =
        run_command(FWPKG + " check '" + zip_ + "' --trust '" + dir_.file("nowhere") + "'");
    EXPECT_EQ(3, missing.status);
    EXPECT_EQ("fwpkg: cannot read the trust folder " + dir_.file("nowhere") + "\n", missing.err);
    write_file_bytes(trust_ + "/release.pub", "not named *.pem\n");
    for (const char* command : {" check '", " show '"}) {
        const command_output empty = run_command(FWPKG + command + zip_ + "' --trust '" + trust_ + "'");
        EXPECT_EQ(3, empty.status);
        EXPECT_EQ("", empty.out);
        EXPECT_EQ("fwpkg: the trust folder " + trust_ + " holds no *.pem key\n", empty.err);
    }
}

TEST_F(fwpkg_signing_test, show_tells_whether_signed_and_which_trusted_key_signed)
{
    const std::string fingerprint = keygen("release");
    keygen("other");
    ASSERT_EQ(0, build("").status);
    EXPECT_NE(std::string::npos, run_command(FWPKG + " show '" + zip_ + "'")
                                     .out.find("description      -\nsignature        unsigned\n\n"));

    ASSERT_EQ(0, run_command("rm -f '" + zip_ + "'").status);
    ASSERT_EQ(0, build(" --sign '" + key("release.key.pem") + "'").status);
    const std::string signed_line =
        "signature        signed (FW_package.sha256, FW_package.sha256.sig)\n";
    EXPECT_NE(std::string::npos, run_command(FWPKG + " show '" + zip_ + "'").out.find(signed_line + "\n"));

    ASSERT_EQ(0, run_command("cp '" + key("other.pub.pem") + "' '" + trust_ + "/a-other.pem'").status);
    EXPECT_NE(std::string::npos,
              run_command(FWPKG + " show '" + zip_ + "' --trust '" + trust_ + "'")
                  .out.find(signed_line + "signing key      not among the keys of " + trust_ + "\n"));

    ASSERT_EQ(0, run_command("cp '" + key("release.pub.pem") + "' '" + trust_ + "/b-release.pem'").status);
    const command_output show = run_command(FWPKG + " show '" + zip_ + "' --trust '" + trust_ + "'");
    EXPECT_EQ(0, show.status);
    EXPECT_NE(std::string::npos, show.out.find(signed_line + "signing key      " + trust_ +
                                               "/b-release.pem, fingerprint " + fingerprint + "\n"))
        << show.out;
}

TEST_F(fwpkg_signing_test, show_names_an_incomplete_signature)
{
    keygen("release");
    ASSERT_EQ(0, build(" --sign '" + key("release.key.pem") + "'").status);
    ASSERT_EQ(0, run_command("zip -q -d '" + zip_ + "' FW_package.sha256.sig").status);
    EXPECT_NE(std::string::npos,
              run_command(FWPKG + " show '" + zip_ + "'")
                  .out.find("signature        incomplete: FW_package.sha256.sig is missing\n"));
}

}  // namespace
}  // namespace norvane_test
