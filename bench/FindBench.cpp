// Find over a tree of 10,000 folders and 100,000 files on a real pyftpdlib
// server, in one run against the same server: tessel-cli find against
// `lftp -e "find"` (both whole processes, output discarded), and the Find
// dialog against the search core it runs (CRemoteFind with no one listening).
// Rounds take turns at the order; the medians are compared.
//
// usage: FindBench [ROUNDS [LEGS]]   (default 3 rounds; lftp must be installed)
//   LEGS keeps the legs whose names it contains, e.g. "core,dialog" or "cli,lftp"
#include "files/RemoteBrowser.h"
#include "files/RemoteFind.h"
#include "files/dialogs/CommandDialogs.h"
#include "files/dialogs/FindDlg.h"
#include "sites/DirectEngineRunner.h"
#include "sites/SiteConnection.h"
#include "support/PyFtpdServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int TopFolders = 100;
constexpr int SubFolders = 99; // 100 + 100 * 99 = 10,000 folders
constexpr int FilesPerFolder = 10;
// Nine files of ten in each folder match, so the results stay below the bound.
const QString Text = QStringLiteral("file");

void MakeTree(const fs::path& root)
{
    long long files = 0;
    auto fill = [&](const fs::path& folder)
    {
        fs::create_directories(folder);
        for (int i = 0; i < FilesPerFolder; ++i)
        {
            const std::string name =
                i == 0 ? "other-" + std::to_string(files) + ".bin" : "file-" + std::to_string(files) + ".dat";
            std::ofstream(folder / name) << i;
            ++files;
        }
    };
    for (int top = 0; top < TopFolders; ++top)
    {
        const fs::path folder = root / "tree" / ("dir-" + std::to_string(top));
        fill(folder);
        for (int sub = 0; sub < SubFolders; ++sub)
            fill(folder / ("sub-" + std::to_string(sub)));
    }
}

SiteRecord Site(const testing_support::PyFtpdServer& server)
{
    SiteRecord site;
    site.SetHost(L"127.0.0.1");
    site.SetPort(server.Port());
    site.SetLogin(L"tessel");
    site.SetPassword(L"tessel-secret");
    site.SetTimeout(60);
    site.SetPassive(1);
    return site;
}

class Discard : public IFindReport
{
public:
    void Found(std::vector<FoundEntry> entries) override { found += static_cast<long long>(entries.size()); }
    void Examining(const std::wstring&) override {}
    long long found = 0;
};

double Seconds(const std::function<bool()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run())
    {
        std::fprintf(stderr, "FindBench: a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // A second argument keeps only the legs whose names it contains ("core,dialog").
    const std::string only = argc > 2 ? argv[2] : "";
    if (std::system("command -v lftp > /dev/null") != 0)
    {
        std::fprintf(stderr, "FindBench: lftp is not installed\n");
        return 1;
    }
    testing_support::PyFtpdServer server;
    std::printf("making the tree...\n");
    std::fflush(stdout);
    MakeTree(server.Root());
    const std::string port = std::to_string(server.Port());
    const std::string cli = std::string(TESSEL_CLI) + " find ftp://tessel:tessel-secret@127.0.0.1:" + port +
                            "/%2Ftree file > /dev/null";
    const std::string lftp = "lftp -u tessel,tessel-secret -p " + port +
                             " -e 'set cmd:fail-exit yes; set ftp:passive-mode yes; set net:max-retries 1; "
                             "find /tree; quit' 127.0.0.1 > /dev/null";

    // Each leg in the process logs on afresh (not timed), as the programs do:
    // a connection left idle while lftp runs would be closed by the server.
    CDirectEngineRunner runner;
    CCommandDialogs host(nullptr);
    const long long expected = static_cast<long long>(TopFolders) * (SubFolders + 1) * (FilesPerFolder - 1);
    struct Session
    {
        CSiteConnection connection;
        std::unique_ptr<CRemoteBrowser> browser;
    };
    auto logOn = [&](Session& session)
    {
        session.browser = std::make_unique<CRemoteBrowser>(session.connection, runner);
        return session.connection.Connect(Site(server)) && session.connection.ChangeDirectory(L"/tree") &&
               session.browser->Refresh();
    };

    std::map<std::string, std::function<double()>> legs = {
        {"tessel-cli find", [&] { return Seconds([&] { return std::system(cli.c_str()) == 0; }); }},
        {"lftp find", [&] { return Seconds([&] { return std::system(lftp.c_str()) == 0; }); }},
        {"core (CRemoteFind)",
         [&]
         {
             Session session;
             Discard report;
             return logOn(session)
                        ? Seconds(
                              [&]
                              {
                                  CRemoteFind find(session.connection,
                                                   {Text.toStdWString(), true, false, false}, report);
                                  return find.Run(session.browser->Folder(), session.browser->Rows()).end ==
                                             FindOutcome::Completed &&
                                         report.found == expected;
                              })
                        : -1;
         }},
        {"Find dialog", [&]
         {
             Session session;
             if (!logOn(session))
                 return -1.0;
             CFindDlg dialog(session.connection, *session.browser, host);
             dialog.show();
             dialog.FindWhat()->setText(Text);
             return Seconds(
                 [&]
                 {
                     dialog.FindButton()->click();
                     return QTest::qWaitFor([&] { return dialog.CurrentMode() == CFindDlg::Finished; },
                                            1800000) &&
                            static_cast<long long>(dialog.Results().size()) == expected;
                 });
         }}};
    auto wanted = [&](const std::string& name)
    {
        if (only.empty())
            return true;
        for (size_t start = 0; start <= only.size();)
        {
            const size_t end = std::min(only.find(',', start), only.size());
            if (end > start && name.find(only.substr(start, end - start)) != std::string::npos)
                return true;
            start = end + 1;
        }
        return false;
    };
    for (auto leg = legs.begin(); leg != legs.end();)
        leg = wanted(leg->first) ? std::next(leg) : legs.erase(leg);
    std::vector<std::string> order;
    for (const auto& leg : legs)
        order.push_back(leg.first);
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round)
    {
        for (const auto& name : order)
        {
            const double seconds = legs[name]();
            if (seconds < 0)
            {
                std::fprintf(stderr, "FindBench: cannot log on for %s\n", name.c_str());
                return 1;
            }
            times[name].push_back(seconds);
            std::printf("round %d  %-20s %7.3f s\n", round + 1, name.c_str(), seconds);
            std::fflush(stdout);
        }
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    const int folders = TopFolders * (SubFolders + 1);
    std::printf("\ntree: %d folders, %d files, %lld of them found by each search\n", folders,
                folders * FilesPerFolder, expected);
    for (const auto& [name, values] : times)
        std::printf("%-20s median %7.3f s (%.0f folders/s)\n", name.c_str(), Median(values),
                    folders / Median(values));
    std::printf("tessel-cli find / lftp find: %.2f\n",
                Median(times["tessel-cli find"]) / Median(times["lftp find"]));
    std::printf("Find dialog / core:          %.2f\n",
                Median(times["Find dialog"]) / Median(times["core (CRemoteFind)"]));
    return 0;
}
