/*
 * Sets up a throwaway program folder whose converter and archiver are shell scripts, and runs the
 * packing pipeline against it. The scripts look up their behaviour in a file on each run, so a
 * test can change it between packings. They leave their arguments, the archiver's input and, when
 * hanging, their process id in the root folder, where the reading methods find them afterwards.
 * Packing is asynchronous: Pack() runs an event loop until the pipeline reports its end, which
 * needs the application object SetUp() creates first.
 */
#include "pack_fixture.h"

#include "engine/engine_fixture.h"
#include "window/qt_app.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The stand-ins' bodies, behind a header naming the folder of their records; both read their
// behaviour from a file there.
const char* const ConverterScript = R"(printf '%s\n' "$@" > "$records/converter.args"
behaviour=$(cat "$records/converter.behaviour")
source=${1#/P:Source=}
source=${source%%;*}
case $behaviour in
works) { printf 'converted:'; cat "$source"; } > "${source%.pptx}.ppt"
       echo "[Success] => $source => ${source%.pptx}.ppt" ;;
fails) echo "[Failure] => $source => Cannot open the presentation: it is damaged."
       echo "Found 1, converted 0, skipped 0, failed 1, in 0.1 s"
       exit 1 ;;
silent) ;;
hangs) echo $$ > "$records/converter.pid"; exec sleep 60 ;;
esac
)";

// The third argument is the package to write, the fourth is named in its content, and the fifth is
// a file copied aside before the behaviour is looked up, so a failed run leaves a view too.
const char* const ArchiverScript = R"(printf '%s\n' "$@" > "$records/archiver.args"
cat "$5" > "$records/archiver.view"
case $(cat "$records/archiver.behaviour") in
works) printf 'SFX package of %s' "$4" > "$3"; echo "Everything is Ok" ;;
fails) echo "ERROR: There is not enough space on the disk"; exit 2 ;;
silent) ;;
hangs) echo $$ > "$records/archiver.pid"; exec sleep 60 ;;
esac
)";

// The names must match the case labels in both scripts; one that matches none makes a script do
// nothing, like "silent".
const char* BehaviourName(TztStandIn behaviour)
{
    switch (behaviour) {
    case TztStandIn::Works: return "works";
    case TztStandIn::Fails: return "fails";
    case TztStandIn::Silent: return "silent";
    case TztStandIn::Hangs: return "hangs";
    }
    return "";
}

// A missing file gives an empty list, which is how a program that was never started shows.
std::vector<std::string> LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// A missing file reads as empty text; HangingPid() relies on that while it waits.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so a condition met just at the deadline still counts.
    return done();
}

bool IsExecutable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Signal 0 sends nothing and only tests whether the process exists. 500 rounds of 10 ms give it
// about 5 seconds.
bool ProcessEnded(int pid)
{
    for (int i = 0; i < 500; ++i) {
        if (kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void PackTest::SetUp()
{
    TestApp();
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp() replaces the X's in place, so the pattern then
    // holds the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-pfpack-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern + "/";
    packDir = root + "pack/";
    outDir = root + "out/";
    for (const std::string folder : {packDir + "cvtdir", packDir + "ppt2003", packDir + "ppt2007", root + "src", outDir})
        fs::create_directories(folder);
    // Each script gets the root folder as $records, the one link between it and the methods here.
    const std::string header = "#!/bin/sh\nrecords='" + root + "'\n";
    WriteScript(packDir + "cvtdir/deckcvt.dll", header + ConverterScript);
    WriteScript(packDir + "arc.dll", header + ArchiverScript);
    SetConverter(TztStandIn::Works);
    SetArchiver(TztStandIn::Works);
}

void PackTest::TearDown()
{
    fs::remove_all(root);
}

TztPackPlaces PackTest::Places(const std::string& tempName) const
{
    fs::create_directories(root + tempName);
    return {packDir, root + tempName + "/"};
}

void PackTest::SetConverter(TztStandIn behaviour) const
{
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // script can read it.
    std::ofstream(root + "converter.behaviour") << BehaviourName(behaviour);
}

void PackTest::SetArchiver(TztStandIn behaviour) const
{
    std::ofstream(root + "archiver.behaviour") << BehaviourName(behaviour);
}

// The name may contain folders: "a/b.pptx" creates "src/a" first.
std::string PackTest::MakeSource(const std::string& name, const std::string& bytes) const
{
    const std::string path = root + "src/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

bool PackTest::Pack(TztPackPipeline& pipeline, const TztPackSettings& settings)
{
    bool built = false, finished = false;
    QEventLoop loop;
    // Connected before Start(), since the end may be reported from inside it. The quit() then has
    // no running loop to end, so the flag decides whether to wait.
    const auto connection = QObject::connect(&pipeline, &TztPackPipeline::Finished, [&](bool ok, const QString& text) {
        built = ok;
        finished = true;
        message = text;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    pipeline.Start(settings);
    if (!finished)
        loop.exec();
    // The lambda refers to locals of this call, and the pipeline may live on after it.
    QObject::disconnect(connection);
    EXPECT_TRUE(finished) << "the packing did not finish within a minute";
    return built;
}

bool PackTest::Pack(const TztPackSettings& settings, const std::string& tempName)
{
    TztPackPipeline pipeline(Places(tempName));
    return Pack(pipeline, settings);
}

std::vector<std::string> PackTest::ConverterArgs() const
{
    // The script overwrites this file on each run, so these are the last run's arguments.
    return LinesOf(root + "converter.args");
}

std::vector<std::string> PackTest::ArchiverArgs() const
{
    return LinesOf(root + "archiver.args");
}

std::string PackTest::ArchivedView() const
{
    return ReadWhole(root + "archiver.view");
}

int PackTest::HangingPid(const char* program) const
{
    const std::string path = root + program + ".pid";
    // Events are processed because the pipeline may still have to start the program. After about a
    // minute the result is 0.
    for (int i = 0; i < 6000 && ReadWhole(path).empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::atoi(ReadWhole(path).c_str());
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
