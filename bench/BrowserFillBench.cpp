// A remote folder of 100,000 entries on a real pyftpdlib server: from the
// listing request to the filled, sorted list model and folder chooser
// (CRemoteBrowser::Refresh on the window's engine worker, then the list's
// filter and model fill), against curl fetching the same raw listing in the
// same run. The ratio is printed as the browser's time over curl's.
#include "files/RemoteBrowser.h"
#include "sites/SiteConnection.h"
#include "support/PyFtpdServer.h"
#include "widgets/BrowserListModel.h"
#include "widgets/EngineCall.h"

#include <QApplication>
#include <QComboBox>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int EntryCount = 100000;

testing_support::PyFtpdServer& Server()
{
    static testing_support::PyFtpdServer* server = []
    {
        auto* made = new testing_support::PyFtpdServer();
        const fs::path folder = fs::path(made->Root()) / "big";
        fs::create_directories(folder);
        const char* const types[] = {".txt", ".html", ".jpg", ".tar.gz", ""};
        for (int i = 0; i < EntryCount; ++i)
        {
            const std::string name = "Entry-" + std::to_string((i * 7919) % EntryCount) + types[i % 5];
            if (i % 10 == 0)
                fs::create_directory(folder / ("dir" + name));
            else
                std::ofstream(folder / name) << std::string(i % 7, 'x');
        }
        return made;
    }();
    return *server;
}

void BrowserRefresh(benchmark::State& state)
{
    CSiteConnection connection;
    SiteRecord site;
    site.SetHost(L"127.0.0.1");
    site.SetPort(Server().Port());
    site.SetLogin(L"tessel");
    site.SetPassword(L"tessel-secret");
    site.SetTimeout(30);
    if (!connection.Connect(site) || !connection.ChangeDirectory(L"/big"))
    {
        state.SkipWithError("cannot connect");
        return;
    }
    CEngineCall call(connection);
    CRemoteBrowser browser(connection, call);
    CBrowserListModel model;
    QComboBox folders;
    // What the window does when the browser changed: the chooser and the list.
    browser.SetChangedHandler(
        [&]
        {
            folders.clear();
            int selected = -1;
            for (const auto& folder : browser.FolderChoices(selected))
                folders.addItem(QString::fromStdWString(folder));
            folders.setCurrentIndex(selected);
            BrowserShown shown = browser.Filter({});
            CRemoteBrowser::PostCounts(shown);
            model.SetRows(&browser.Rows(), std::move(shown.visible));
        });
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(800, 600);
    for (auto _ : state)
    {
        browser.Refresh();
        // The first screen of the view is laid out and painted from the model.
        view.grab();
    }
    state.counters["rows"] = model.rowCount();
    state.SetItemsProcessed(state.iterations() * model.rowCount());
}

void CurlRawListing(benchmark::State& state)
{
    const std::string command =
        "curl -s -o /dev/null ftp://tessel:tessel-secret@127.0.0.1:" + std::to_string(Server().Port()) +
        "/big/";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("curl failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}

BENCHMARK(BrowserRefresh)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(CurlRawListing)->Unit(benchmark::kMillisecond)->MinTime(3);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const double perIteration = run.GetAdjustedRealTime();
            if (run.benchmark_name().rfind("BrowserRefresh", 0) == 0)
                m_browser = perIteration;
            else if (run.benchmark_name().rfind("CurlRawListing", 0) == 0)
                m_curl = perIteration;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_browser > 0 && m_curl > 0)
            std::printf("browser refresh / curl raw listing: %.2f (%.1f ms vs %.1f ms for %d entries)\n",
                        m_browser / m_curl, m_browser, m_curl, EntryCount);
    }

private:
    double m_browser = 0;
    double m_curl = 0;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
