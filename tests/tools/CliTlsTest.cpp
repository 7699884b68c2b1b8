// tessel-cli over TLS: ftpes:// URLs and --encryption, --trust-fingerprint,
// transfers and mirrors both ways against vsftpd (require_ssl_reuse) and
// pyftpdlib's TLS handler, and the encryption of stored sites.
#include "CliHarness.h"
#include "support/PyFtpdServer.h"
#include "support/TestPki.h"
#include "support/VsftpdServer.h"

#include <cctype>
#include <cstdlib>
#include <gmock/gmock.h>

using namespace cli_tests;
using testing::HasSubstr;
using testing::Not;
using testing_support::ProcessRunner;

namespace
{

struct Pki
{
    TempFolder folder{"tessel-pki"};
    testing_support::TestPki pki{folder.Path().string()};
    testing_support::TestIdentity trusted = pki.Issue("trusted");
    testing_support::TestIdentity selfSigned = pki.Issue("self", {.selfSigned = true});
};

Pki& Certificates()
{
    static Pki pki;
    return pki;
}

testing_support::ProcessResult RunCli(std::vector<std::string> args,
                                      const std::string& config = "/nonexistent")
{
    args.insert(args.begin(), TESSEL_CLI);
    return ProcessRunner::Run(args, "",
                              {{"TZ", "UTC0"},
                               {"SSL_CERT_FILE", Certificates().pki.CaFile()},
                               {"XDG_CONFIG_HOME", config},
                               {"HOME", config}});
}

std::string Plain(const std::string& fingerprint)
{
    std::string text;
    for (char c : fingerprint)
        if (c != ':')
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class CliTls : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing_support::VsftpdServer::Available())
            GTEST_SKIP() << "vsftpd is not installed";
        server = std::make_unique<testing_support::VsftpdServer>(&Certificates().selfSigned);
        url = "ftpes://127.0.0.1:" + std::to_string(server->Port()) + "/";
    }

    std::unique_ptr<testing_support::VsftpdServer> server;
    std::string url;
};

TEST_F(CliTls, ASelfSignedCertificateIsRefusedUnlessItsFingerprintIsGiven)
{
    const std::string fingerprint = Certificates().selfSigned.fingerprint;
    struct Case
    {
        std::string given;
        bool accepted;
    };
    for (const Case& c : {Case{"", false}, Case{fingerprint, true}, Case{Plain(fingerprint), true},
                          Case{Certificates().trusted.fingerprint, false}})
    {
        SCOPED_TRACE(c.given);
        std::vector<std::string> args = {"ls"};
        if (!c.given.empty())
            args.insert(args.end(), {"--trust-fingerprint", c.given});
        args.push_back(url);
        const auto result = RunCli(args);
        EXPECT_EQ(result.exitCode, c.accepted ? 0 : 1) << result.err << server->Log();
        if (c.accepted)
            EXPECT_THAT(result.out, HasSubstr("\"Name\":\"up\""));
        else
        {
            EXPECT_THAT(result.err, HasSubstr(fingerprint));
            EXPECT_THAT(result.err, HasSubstr("self-signed"));
        }
    }
    EXPECT_EQ(RunCli({"ls", "--trust-fingerprint", "12:34", url}).exitCode, 1) << "not a SHA-256 fingerprint";
}

// The same moves against each real server: vsftpd (uploads below up/) and
// pyftpdlib's TLS handler with TLS required (uploads anywhere).
class CliTlsServers : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const auto& identity = Certificates().selfSigned;
        if (GetParam())
        {
            if (!testing_support::VsftpdServer::Available())
                GTEST_SKIP() << "vsftpd is not installed";
            vsftpd = std::make_unique<testing_support::VsftpdServer>(&identity);
            url = "ftpes://127.0.0.1:" + std::to_string(vsftpd->Port()) + "/";
            root = vsftpd->Root();
            base = "up/";
        }
        else
        {
            testing_support::PyFtpdOptions options;
            options.tlsCert = identity.certFile;
            options.tlsKey = identity.keyFile;
            options.tlsRequired = true;
            pyftpd = std::make_unique<testing_support::PyFtpdServer>(options);
            url = "ftpes://tessel:tessel-secret@127.0.0.1:" + std::to_string(pyftpd->Port()) + "/";
            root = pyftpd->Root();
        }
    }

    std::string Log() const { return vsftpd ? vsftpd->Log() : pyftpd->Log(); }

    std::unique_ptr<testing_support::VsftpdServer> vsftpd;
    std::unique_ptr<testing_support::PyFtpdServer> pyftpd;
    std::string url;
    fs::path root;
    std::string base;
};

TEST_P(CliTlsServers, GetPutAndMirrorsMoveFilesByteForByteInBothModes)
{
    TempFolder local;
    const fs::path tree = local / "tree";
    fs::create_directories(tree / "sub");
    WriteFile(tree / "a.bin", Pattern(300 * 1024 + 3, 1));
    WriteFile(tree / "sub" / "b.bin", Pattern(70 * 1024, 2));
    WriteFile(tree / "sub" / "empty", "");
    const std::string trust = Certificates().selfSigned.fingerprint;
    for (const bool active : {false, true})
    {
        SCOPED_TRACE(active ? "active" : "passive");
        std::vector<std::string> common = {"--trust-fingerprint", trust};
        if (active)
            common.push_back("--active");
        const std::string folder = base + (active ? "active" : "passive");
        auto with = [&](std::vector<std::string> args)
        {
            args.insert(args.begin() + 1, common.begin(), common.end());
            return RunCli(args);
        };
        auto result = with({"mirror-put", tree.string(), url + folder + "/"});
        ASSERT_EQ(result.exitCode, 0) << result.err << Log();
        EXPECT_EQ(ReadFile(root / folder / "tree" / "a.bin"), Pattern(300 * 1024 + 3, 1));
        EXPECT_EQ(ReadFile(root / folder / "tree" / "sub" / "b.bin"), Pattern(70 * 1024, 2));

        const fs::path back = local / (active ? "back-active" : "back-passive");
        result = with({"mirror-get", url + folder + "/tree", back.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err << Log();
        EXPECT_EQ(ReadFile(back / "tree" / "a.bin"), Pattern(300 * 1024 + 3, 1));
        EXPECT_EQ(ReadFile(back / "tree" / "sub" / "b.bin"), Pattern(70 * 1024, 2));
        EXPECT_TRUE(fs::exists(back / "tree" / "sub" / "empty"));

        result = with({"put", (tree / "a.bin").string(), url + folder + "/single.bin"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        result = with({"get", url + folder + "/single.bin", (local / "single.bin").string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(local / "single.bin"), Pattern(300 * 1024 + 3, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, CliTlsServers, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "vsftpd" : "pyftpdlib"); });

TEST(CliTlsPlain, APlainOnlyServerFailsARequiredLogonBeforeUserAndServesOneThatOnlyPrefersTls)
{
    testing_support::PyFtpdServer plain;
    const std::string at = "tessel:tessel-secret@127.0.0.1:" + std::to_string(plain.Port()) + "/";
    auto result = RunCli({"ls", "ftpes://" + at});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("before the user name and password were sent"));
    EXPECT_THAT(plain.Log(), Not(HasSubstr("USER tessel")));
    result = RunCli({"ls", "--encryption", "auto", "ftp://" + at});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(RunCli({"ls", "--encryption", "plain", "ftpes://" + at}).exitCode, 1)
        << "ftpes:// contradicts plain";
}

TEST(CliTlsSites, NewSitesRequireTlsUnlessTheyAskForLessAndStoredSitesKeepTheirChoice)
{
    TempFolder config;
    struct Case
    {
        std::vector<std::string> extra;
        const char* stored;
    };
    int n = 0;
    for (const Case& c : {Case{{}, "require"}, Case{{"--encryption", "auto"}, "auto"},
                          Case{{"--encryption", "plain"}, "plain"}})
    {
        std::vector<std::string> args = {"sites", "add", "--label", "s" + std::to_string(n++), "--host", "h"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = RunCli(args, config.Path().string());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_THAT(result.out, HasSubstr(std::string("\"encryption\":\"") + c.stored + "\""));
    }
    EXPECT_EQ(
        RunCli({"sites", "add", "--label", "x", "--encryption", "maybe"}, config.Path().string()).exitCode,
        1);
}

} // namespace
