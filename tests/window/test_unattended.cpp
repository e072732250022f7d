// Unattended runs of the real program, started as a child process without a display and
// converting real presentations with the office engine.
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "fixtures/web_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path Samples = fs::path(ZT_SOURCE_DIR) / "samples";
const QString Program = QString(ZT_BINARY_DIR) + "/bin/deckcvt";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class UnattendedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("zt unattended " + std::to_string(getpid()) + " " +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts the program with one argument (and any Further ones), with no display and the
    // platform given (none: no platform preset).
    void Start(QProcess& process, const std::string& argument, const QString& platform = QString(),
               const QStringList& further = QStringList())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (!platform.isEmpty())
            environment.insert("QT_QPA_PLATFORM", platform);
        // The office hosts' profiles stay in the build folder, not in the user's cache.
        environment.insert("XDG_CACHE_HOME", QString(ZT_BINARY_DIR) + "/engine-test-cache");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(dir.string()));
        process.start(Program, QStringList{QString::fromStdString(argument)} + further);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Runs the program to its end; returns its exit status.
    int Run(const std::string& argument, const QString& platform = QString(),
            const QStringList& further = QStringList())
    {
        QProcess process;
        Start(process, argument, platform, further);
        EXPECT_TRUE(process.waitForFinished(120000)) << argument;
        output = process.readAllStandardOutput().toStdString();
        errors = process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::string In() const { return (dir / "in").string() + "/"; }
    std::string Out() const { return (dir / "out").string() + "/"; }
    void CopySample(const std::string& name, const std::string& as)
    {
        fs::copy_file(Samples / name, dir / "in" / as, fs::copy_options::overwrite_existing);
    }

    fs::path dir;
    std::string output, errors;
};

TEST_F(UnattendedTest, RunAndCloseConvertsBothWaysAndWritesTheLog)
{
    CopySample("quarterly-review.pptx", "review.pptx");
    CopySample("team-onboarding.ppt", "onboarding.ppt");
    const int status =
        Run("/P:Source=" + In() + "*.ppt?;Target=" + Out() + ";RunAndClose=true;ThreadsCount=2;LogFile=run.log");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_GT(fs::file_size(Out() + "review.ppt"), 0u);
    EXPECT_GT(fs::file_size(Out() + "onboarding.pptx"), 0u);
    EXPECT_EQ(ReadText(dir / "run.log"), "[Success] => " + In() + "onboarding.ppt => " + Out() +
                                             "onboarding.pptx\r\n[Success] => " + In() + "review.pptx => " +
                                             Out() + "review.ppt\r\n");
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 3u) << "a log file does not silence the per-file lines: " << output;
    EXPECT_EQ(lines[2].rfind("Found 2, converted 2, skipped 0, failed 0, in ", 0), 0u) << lines[2];
}

// A ".pptx" behind an address that does not say so is fetched by the program itself, converted
// to ".ppt" by what it holds, and named after the address; its password appears nowhere.
TEST_F(UnattendedTest, WebAddressIsFetchedConvertedByItsBytesAndItsPasswordKept)
{
    std::ifstream sample(Samples / "quarterly-review.pptx", std::ios::binary);
    TztTestWebServer server("200 OK", std::string(std::istreambuf_iterator<char>(sample), {}));
    const std::string address = "http://reader:s3cret@127.0.0.1:" + std::to_string(server.Port()) +
                                "/decks/deck.pptx?download=1";
    const int status = Run("/P:Source=" + address + ";Target=" + Out() + ";PureConsole=true;LogFile=run.log");
    EXPECT_EQ(status, 0) << errors;
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    const std::string prefix = "__127.0.0.1_" + std::to_string(server.Port()) + "_decks_deck-";
    ASSERT_EQ(names.size(), 4u) << "in, out, run.log and the target";
    std::string target;
    for (const auto& name : names)
        if (name.rfind(prefix, 0) == 0)
            target = name;
    ASSERT_EQ(fs::path(target).extension(), ".ppt") << target;
    EXPECT_GT(fs::file_size(Out() + target), 0u);
    const std::string log = ReadText(dir / "run.log");
    EXPECT_EQ(log, "[Success] => " + server.Address("/decks/deck.pptx?download=1") + " => " + Out() + target + "\r\n");
    for (const std::string& text : {log, output, errors})
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST_F(UnattendedTest, PackerCallFromAFolderWithBlanksWritesBesideTheSource)
{
    for (const std::string options : {";RunAndClose=true;PureConsole=true", ";PureConsole=true"}) {
        const fs::path folder = dir / "DIR WITH BLANKS";
        fs::create_directories(folder);
        fs::copy_file(Samples / "quarterly-review.pptx", folder / "view.pptx", fs::copy_options::overwrite_existing);
        fs::remove(folder / "view.ppt");
        EXPECT_EQ(Run("/P:Source=" + (folder / "view.pptx").string() + options), 0) << options << errors;
        EXPECT_TRUE(fs::exists(folder / "view.ppt")) << options;
        const std::vector<std::string> lines = Lines(output);
        ASSERT_EQ(lines.size(), 2u) << output;
        EXPECT_EQ(lines[0], "[Success] => " + (folder / "view.pptx").string() + " => " + (folder / "view.ppt").string());
        EXPECT_EQ(lines[1].rfind("Found 1, converted 1, skipped 0, failed 0, in ", 0), 0u) << lines[1];
    }
}

// Only the first argument is the program's: later ones, toolkit switches included, change nothing.
TEST_F(UnattendedTest, LaterArgumentsNeverReachTheToolkit)
{
    CopySample("team-onboarding.ppt", "onboarding.ppt");
    EXPECT_EQ(Run("/P:Source=" + In() + "*.ppt;Target=" + Out() + ";PureConsole=true", QString(),
                  {"-platform", "xcb", "-display", ":99"}),
              0)
        << errors;
    EXPECT_GT(fs::file_size(Out() + "onboarding.pptx"), 0u);
}

// A console run makes no window at all: no window platform is ever loaded, not even the
// invisible one.
TEST_F(UnattendedTest, PureConsoleLoadsNoWindowPlatform)
{
    CopySample("team-onboarding.ppt", "onboarding.ppt");
    QProcess process;
    Start(process, "/P:Source=" + In() + "*.ppt;Target=" + Out() + ";PureConsole=true;Daemon=600000;SettleTime=0");
    std::string printed;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (printed.find("Found 1, converted 1") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        process.waitForReadyRead(1000);
        printed += process.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(printed.find("Found 1, converted 1"), std::string::npos) << printed;
    std::ifstream maps("/proc/" + std::to_string(process.processId()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    process.kill();
    process.waitForFinished();
    ASSERT_NE(mapped.find("libQt6Core"), std::string::npos) << "the program's own map was read";
    EXPECT_EQ(mapped.find("/platforms/"), std::string::npos) << "a window platform plugin was loaded";
}

TEST_F(UnattendedTest, ANamedSourceThatDoesNotExistIsAFailedRow)
{
    EXPECT_EQ(Run("/P:Source=" + In() + "typo.ppt;Target=" + Out() + ";PureConsole=true"), 1);
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 2u) << output;
    EXPECT_EQ(lines[0], "[Failure] => " + In() + "typo.ppt => Cannot read the source \"" + In() +
                            "typo.ppt\": No such file or directory");
    EXPECT_EQ(lines[1].rfind("Found 1, converted 0, skipped 0, failed 1", 0), 0u) << lines[1];
}

TEST_F(UnattendedTest, NoSourceIsRefusedAndTouchesNothing)
{
    EXPECT_EQ(Run("/P:Target=" + Out() + ";RunAndClose=true;LogFile=" + (dir / "run.log").string()), 2);
    EXPECT_NE(errors.find("No Source is given"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "run.log"));
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(UnattendedTest, FailedFilesGiveExitStatusOne)
{
    CopySample("quarterly-review.pptx", "good.pptx");
    std::ofstream(dir / "in" / "broken.pptx") << "not a presentation";
    EXPECT_EQ(Run("/P:Source=" + In() + "*.pptx;Target=" + Out() + ";RunAndClose=true"), 1);
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0].rfind("[Failure] => " + In() + "broken.pptx => ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), ("[Failure] => " + In() + "broken.pptx => ").size()) << "with its error text";
    EXPECT_EQ(lines[1], "[Success] => " + In() + "good.pptx => " + Out() + "good.ppt");
    EXPECT_EQ(lines[2].rfind("Found 2, converted 1, skipped 0, failed 1, in ", 0), 0u) << lines[2];
}

TEST_F(UnattendedTest, DaemonRepeatsAndConvertsOnlyNewFilesWhenSkipping)
{
    CopySample("quarterly-review.pptx", "a.pptx");
    QProcess process;
    Start(process, "/P:Source=" + In() + "*.pptx;Target=" + Out() + ";Daemon=200;IsOverwrite=skip");
    std::string seen;
    // At most a minute in all, also while the program keeps printing other lines.
    const auto waitFor = [&](const std::string& text) {
        QDeadlineTimer deadline(60000);
        while (seen.find(text) == std::string::npos) {
            if (deadline.hasExpired() || !process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return false;
            seen += process.readAllStandardOutput().toStdString();
        }
        return true;
    };
    EXPECT_TRUE(waitFor("Found 1, converted 1, skipped 0, failed 0")) << seen;
    CopySample("quarterly-review.pptx", "b.pptx");
    EXPECT_TRUE(waitFor("Found 2, converted 1, skipped 1, failed 0")) << seen;
    EXPECT_TRUE(fs::exists(Out() + "b.ppt"));
    // The cycles while b.pptx settled only passed over a.pptx: they printed nothing.
    EXPECT_EQ(seen.find("converted 0"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(In() + "a.pptx => \n"), std::string::npos) << seen;
    process.kill();
    process.waitForFinished();
}

TEST_F(UnattendedTest, TargetThatCannotBeAFolderIsRefusedWithStatusTwo)
{
    std::ofstream(dir / "in" / "a.ppt") << "deck";
    EXPECT_EQ(Run("/P:Source=" + In() + "a.ppt;Target=" + In() + "a.ppt/below/;RunAndClose=true"), 2);
    EXPECT_EQ(errors, "deckcvt: Target=" + In() + "a.ppt/below/ names a file, or a folder below a file, not a "
                      "folder: name the folder the converted files go to.\n");
}

TEST_F(UnattendedTest, SourceFolderThatCannotBeSearchedFailsTheRun)
{
    const struct {
        std::string source;
        std::string target; // empty: the source's folder, as the option store fills it in
        int status;
        std::string row; // the failed row's beginning; none for a run without jobs
    } cases[] = {
        {.source = In() + "missing/*.ppt", .target = Out(), .status = 1,
         .row = "[Failure] => " + In() + "missing/ => "},
        {.source = In() + "gone/*.ppt", .target = "", .status = 1, .row = "[Failure] => " + In() + "gone/ => "},
        {.source = In(), .target = Out(), .status = 0, .row = ""}, // an existing folder is searched for presentations
        {.source = In() + "*.ppt", .target = Out(), .status = 0, .row = ""}, // an existing, empty folder
    };
    for (const auto& c : cases) {
        const std::string target = c.target.empty() ? std::string() : ";Target=" + c.target;
        EXPECT_EQ(Run("/P:Source=" + c.source + target + ";RunAndClose=true;PureConsole=true"), c.status)
            << c.source << errors;
        const std::vector<std::string> lines = Lines(output);
        ASSERT_EQ(lines.size(), c.row.empty() ? 1u : 2u) << output;
        if (!c.row.empty()) {
            EXPECT_EQ(lines[0].rfind(c.row, 0), 0u) << lines[0];
            EXPECT_GT(lines[0].size(), c.row.size()) << "with its reason";
        }
        EXPECT_EQ(lines.back().rfind(c.row.empty() ? "Found 0, converted 0, skipped 0, failed 0"
                                                   : "Found 1, converted 0, skipped 0, failed 1", 0),
                  0u)
            << lines.back();
    }
    EXPECT_FALSE(fs::exists(dir / "in" / "gone")) << "a missing source folder is not made as the target";
}

TEST_F(UnattendedTest, SourcesThatAreEachOthersTargetsBothSurvive)
{
    CopySample("quarterly-review.pptx", "deck.pptx");
    CopySample("team-onboarding.ppt", "deck.ppt");
    EXPECT_EQ(Run("/P:Source=" + In() + "*.ppt?;RunAndClose=true;PureConsole=true"), 0) << errors;
    EXPECT_TRUE(ReadText(dir / "in" / "deck.pptx") == ReadText(Samples / "quarterly-review.pptx")) << "deck.pptx kept";
    EXPECT_TRUE(ReadText(dir / "in" / "deck.ppt") == ReadText(Samples / "team-onboarding.ppt")) << "deck.ppt kept";
    EXPECT_GT(fs::file_size(dir / "in" / "-deckcvt-deck.ppt"), 0u);
    EXPECT_GT(fs::file_size(dir / "in" / "-deckcvt-deck.pptx"), 0u);
    EXPECT_NE(output.find("Found 2, converted 2, skipped 0, failed 0"), std::string::npos) << output;
}

TEST_F(UnattendedTest, HelpVersionAndLinkSwitchesNeedNoWindow)
{
    for (const char* link : {"/I", "/U"}) {
        EXPECT_EQ(Run(link), 0) << link;
        EXPECT_EQ(output + errors, "") << link;
    }
    EXPECT_EQ(Run("--version"), 0);
    EXPECT_EQ(output, "Slidewright Converter 2010.2.515.1416\n");
    EXPECT_EQ(Run("--help"), 0);
    for (const char* key : {"/P:", "Source=", "Subdir=False", "Target=", "IsOverwrite=True", "KeepFileTime=False",
                            "KeepTargetSubdirs=True", "DeleteSource=False", "MacroEnabled=False", "ThreadsCount=1",
                            "RunAndClose=False", "PureConsole=False", "Daemon=0", "LogFile="})
        EXPECT_NE(output.find(key), std::string::npos) << key;
}

TEST_F(UnattendedTest, InteractiveStartWithoutADisplaySaysSo)
{
    EXPECT_EQ(Run(In() + "a.ppt"), 1);
    EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
}

TEST_F(UnattendedTest, InteractiveStartOnTheOffscreenPlatformSaysSoInsteadOfWaiting)
{
    const std::string argument = "/P:Source=" + In() + "*.ppt";
    EXPECT_EQ(Run(argument, "offscreen"), 1) << argument;
    EXPECT_NE(errors.find("QT_QPA_PLATFORM=offscreen would keep the window invisible"), std::string::npos) << errors;
    // An unattended run asked for in words the program cannot read is refused as one.
    EXPECT_EQ(Run(argument + ";PureConsole=yes", "offscreen"), 2);
    EXPECT_NE(errors.find("PureConsole=yes (line 2 of the options) cannot be read"), std::string::npos) << errors;
    CopySample("quarterly-review.pptx", "a.pptx");
    EXPECT_EQ(Run("/P:Source=" + In() + "a.pptx;RunAndClose=true", "offscreen"), 0) << "an unattended run goes on"
                                                                                    << errors;
}

} // namespace
