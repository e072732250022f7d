// Conversion speed: the converter (batch, workers, office hosts) against LibreOffice's own batch
// conversion (`soffice --headless --convert-to`) over the same folder, in one run, best of a few
// rounds, both ways (".ppt" to ".pptx", ".pptx"/".pptm" to ".ppt"). Also the per-file overhead of one
// worker against one host start-up plus LibreOffice's own load and save times, the host's
// start-up time on an empty cache (a new machine, pod or task: its slot is a copy of the build's
// settled profile), without that template (the cache settles one), on a copied and on a reused
// profile, and its resident memory;
// and what Verify=True (each written file opened again to count its slides) costs two workers.
//
// Usage: bench_convert [folder [rounds]]; the folder defaults to ../shared/corpus/good, as seen
// from the project's root.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "platform/ztDispatcher.h"
#include "platform/ztOfficeHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Seconds(std::chrono::microseconds time)
{
    return static_cast<double>(time.count()) / 1e6;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One direction of conversion: its sources (copied into a folder of their own) and target.
struct TztDirection {
    std::string Name;
    std::vector<fs::path> Sources;
    std::string TargetExt; // ".pptx" or ".ppt"
    int Format;            // 24 or 1
    std::string SofficeFilter;
};

std::vector<TztDirection> PrepareSources(const fs::path& folder, const fs::path& work)
{
    TztDirection toOpenXml{"ppt -> pptx", {}, ".pptx", 24, "pptx"};
    TztDirection toPpt{"pptx -> ppt", {}, ".ppt", 1, "ppt"};
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string ext = Lower(name.extension().string());
        TztDirection* direction = ext == ".ppt" ? &toOpenXml : (ext == ".pptx" || ext == ".pptm") ? &toPpt : nullptr;
        if (!direction)
            continue;
        const fs::path copy = work / ("to-" + direction->SofficeFilter) / name.filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(name, copy, fs::copy_options::overwrite_existing);
        direction->Sources.push_back(copy);
    }
    return {toOpenXml, toPpt};
}

fs::path FreshFolder(const fs::path& path)
{
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// soffice converting every source of the direction in one call, on a profile of its own that
// an untimed first call has already created.
double RunSoffice(const TztDirection& direction, const fs::path& out, const fs::path& profile)
{
    std::string command = "soffice -env:UserInstallation=file://" + profile.string()
        + " --headless --convert-to " + direction.SofficeFilter + " --outdir " + Quoted(out.string());
    for (const auto& source : direction.Sources)
        command += " " + Quoted(source.string());
    command += " >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::printf("  soffice reported a failure\n");
    return SecondsSince(start);
}

// The converter itself, without the window: a batch searching the folder and ThreadsCount
// workers of the product's converter class, each with its own host, with or without Verify.
// Returns the wall time from the search's start to the last worker's finish notification.
double RunBatch(TztLoopDispatcher& dispatcher, const TztDirection& direction, const fs::path& out,
                int threads, bool verify, int& failed)
{
    Project->SetOptionValue("ThreadsCount", std::to_string(threads));
    Project->SetOptionValue("Verify", verify ? "True" : "False");
    std::atomic<int> failures{0};
    int finished = 0;
    const auto start = Clock::now();
    TztBatch batch;
    batch.StartSearch(direction.Sources.front().parent_path().string() + "/", out.string() + "/",
                      Project->SourceMask, false);
    auto chain = TztConvertor::CreateForBatch(batch, out.string() + "/", [&](TztBatch&, TztNode& node) {
        if (node.Status == 2) {
            std::printf("  %s: %s\n", node.FileName.c_str(), node.Message.c_str());
            ++failures;
        }
    });
    chain->SetFinishHandler([&] { ++finished; });
    chain->Start();
    dispatcher.WaitFor([&] { return finished == chain->StartedCount(); }, 3'600'000);
    failed = failures;
    return SecondsSince(start);
}

long ResidentKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return 0;
}

// Start-up of a host: the first one ever (which settles the template profile), on a new slot's
// profile copied from the template, and on a reused profile (best of a few each); and memory
// after converting every source.
void MeasureHost(const std::vector<TztDirection>& directions, const fs::path& work)
{
    TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
    settings.CacheRoot = FreshFolder(work / "startup-cache").string();
    // Starts a host on a server that is kept, so the next start claims a new slot.
    std::vector<std::unique_ptr<TztOfficeHostServer>> held;
    auto timedStart = [&](const char* kind) {
        const auto before = OfficeHostTotals();
        const auto start = Clock::now();
        held.push_back(std::make_unique<TztOfficeHostServer>(settings));
        held.back()->CreateApplication();
        const double seconds = SecondsSince(start);
        std::printf("host start-up, %-16s %6.2f s (the host's own figure %.2f s)\n", kind, seconds,
                    Seconds(OfficeHostTotals().Start - before.Start));
        return seconds;
    };
    constexpr int starts = 3;
    // A first run on a new machine: an empty cache each time.
    double empty = 1e9;
    for (int i = 0; i < starts; ++i) {
        settings.CacheRoot = FreshFolder(work / ("empty-cache-" + std::to_string(i))).string();
        empty = std::min(empty, timedStart("empty cache"));
        held.clear();
    }
    const std::string buildTemplate = settings.TemplateDir;
    settings.TemplateDir.clear();
    settings.CacheRoot = FreshFolder(work / "startup-cache").string();
    timedStart("no template");
    settings.TemplateDir = buildTemplate;
    double copied = 1e9, reused = 1e9;
    for (int i = 0; i < starts; ++i)
        copied = std::min(copied, timedStart("copied profile"));
    held.clear();
    for (int i = 0; i < starts; ++i) {
        reused = std::min(reused, timedStart("reused profile"));
        held.clear();
    }
    std::printf("  first run on an empty cache - warm run (best of %d): %.2f s (goal at most 0.5 s)\n", starts,
                empty - reused);
    std::printf("  copied profile - reused profile (best of %d): %.2f s (goal at most 0.5 s)\n", starts,
                copied - reused);
    TztOfficeHostServer server(settings);
    auto app = server.CreateApplication();
    std::printf("host resident memory: after start %ld MiB", ResidentKiB(server.HostPid(), "VmRSS:") / 1024);
    int count = 0;
    const fs::path out = FreshFolder(work / "memory-out");
    for (const auto& direction : directions)
        for (const auto& source : direction.Sources) {
            try {
                auto deck = app->Open(source.string());
                deck->SaveAs((out / source.stem()).string() + direction.TargetExt, direction.Format);
                deck->Close();
                ++count;
            } catch (const EOleError&) {
            }
        }
    std::printf(", after %d conversions %ld MiB (peak %ld MiB)\n", count,
                ResidentKiB(server.HostPid(), "VmRSS:") / 1024, ResidentKiB(server.HostPid(), "VmHWM:") / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/corpus/good");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* tmp = std::getenv("TMPDIR");
    const fs::path work = fs::path(tmp && *tmp ? tmp : "/tmp") / ("deckcvt-bench-convert-" + std::to_string(getpid()));
    // The hosts' profiles stay between benchmark runs, as they do between the users' runs: in
    // the build folder, as a cache in the temporary folder would end with each run.
    const fs::path cache = fs::absolute(argv[0]).parent_path().parent_path() / "bench-cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::vector<TztDirection> directions = PrepareSources(folder, work);
    const fs::path sofficeProfile = cache / "soffice-profile";

    // The start-up steps the converter needs. Project is not freed: its destructor would write
    // a recent-projects list beside this program.
    App = new TztApp(fs::absolute(argv[0]).string(), "");
    Project = new TztProject();
    DeckcvtProfileStep();
    RegisterOfficeHostClass();
    TztLoopDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);

    MeasureHost(directions, work);
    double plainTotal = 0, verifiedTotal = 0;
    for (const auto& direction : directions) {
        if (direction.Sources.empty())
            continue;
        std::printf("\n%s: %zu files, best of %d rounds\n", direction.Name.c_str(), direction.Sources.size(), rounds);
        RunSoffice({direction.Name, {direction.Sources[0]}, direction.TargetExt, direction.Format, direction.SofficeFilter},
                   FreshFolder(work / "warm-up"), sofficeProfile);
        double soffice = 1e9, one = 1e9, two = 1e9, engineOne = 1e9, verified = 1e9;
        for (int round = 0; round < rounds; ++round) {
            int failedOne = 0, failedTwo = 0, failedVerified = 0;
            const double byOffice = RunSoffice(direction, FreshFolder(work / "soffice-out"), sofficeProfile);
            const auto before = OfficeHostTotals();
            const double byOne = RunBatch(dispatcher, direction, FreshFolder(work / "one-out"), 1, false, failedOne);
            const auto after = OfficeHostTotals();
            // The pure engine time of this run: one start-up plus LibreOffice's own load and save.
            const double engine = Seconds(after.Start - before.Start) + Seconds(after.Load - before.Load)
                + Seconds(after.Save - before.Save);
            const double byTwo = RunBatch(dispatcher, direction, FreshFolder(work / "two-out"), 2, false, failedTwo);
            const double byVerified =
                RunBatch(dispatcher, direction, FreshFolder(work / "verified-out"), 2, true, failedVerified);
            std::printf("  round %d: soffice %.2f s, ThreadsCount=1 %.2f s (engine %.2f s), ThreadsCount=2 %.2f s, "
                        "with Verify=True %.2f s, failed %d/%d/%d\n",
                        round + 1, byOffice, byOne, engine, byTwo, byVerified, failedOne, failedTwo, failedVerified);
            soffice = std::min(soffice, byOffice);
            two = std::min(two, byTwo);
            verified = std::min(verified, byVerified);
            if (byOne < one) {
                one = byOne;
                engineOne = engine;
            }
        }
        std::printf("  ThreadsCount=2 / soffice:                 %.2f (goal at most 0.6)\n", two / soffice);
        std::printf("  ThreadsCount=1 / (start-up + engine time): %.2f (goal at most 1.1)\n", one / engineOne);
        std::printf("  Verify=True / without (ThreadsCount=2):    %.2f\n", verified / two);
        plainTotal += two;
        verifiedTotal += verified;
    }
    if (plainTotal > 0)
        std::printf("\nVerify=True, both directions: %.2f s against %.2f s without: x%.2f\n", verifiedTotal,
                    plainTotal, verifiedTotal / plainTotal);
    fs::remove_all(work);
    return 0;
}
