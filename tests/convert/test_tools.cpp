/*
 * Checks how the pack converter is found through a registry text file, and how the two outer tools
 * are run, using small scripts that WriteTool puts in their place. Conversions go through Into:
 * the tool fills a temporary file, and only Commit puts it at the target, so a failing tool must
 * leave the older target and no leftovers. MocnvPath is shared state, set by InstallMocnv or
 * directly by a test before MocnvConvert runs. The registry path and the deadline come from
 * environment variables.
 */
#include "convert_fixture.h"

#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/convert/ztTargetFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The lookup depends on the whole key: another test offers the same entry under "Word.Document.8"
// and must find nothing.
const std::string PackKey = "Word.Document.12\\shell\\Save As\\command";

class ToolsTest : public ConvertTest {
protected:
    void TearDown() override
    {
        // The environment belongs to the process, so the variable would otherwise reach later
        // tests.
        unsetenv("DECKCVT_REGISTRY");
        ConvertTest::TearDown();
    }

    void UseRegistry(const std::string& lines) { setenv("DECKCVT_REGISTRY", File("registry.txt", lines).c_str(), 1); }

    // Has the tool fill Target's temporary file and puts that file in place.
    using TztToolConvert = void (*)(const std::string&, TztTargetFile&);
    static void Into(TztToolConvert convert, const std::string& source, const std::string& target)
    {
        // When convert throws, Commit is skipped and the file object is destroyed on the way out;
        // the tests then look for leftovers.
        TztTargetFile file(target);
        convert(source, file);
        file.Commit();
    }

    // The message the call fails with; empty when it succeeds.
    static std::string FailureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::string();
    }
};

TEST_F(ToolsTest, DiscoveryPlacesTheCopyOnceAndNeverReplacesAFile)
{
    struct DiscoveryCase {
        std::string value;         // registry value, "<pack>" standing for the pack's folder
        std::string expectedPath;  // "<pack>" likewise; empty: nothing found
        std::string expectedFile;  // content of the expected path afterwards
    };
    // With the exact tail -f "%1", "Moc.exe" turns into "Moc0.exe" and the shipped copy is placed
    // there. "MOC.EXE" in capitals is taken as it stands, so the pack's own file is used. A
    // capital -F is not cut off, so the result names no existing file and its content is not
    // checked.
    const DiscoveryCase cases[] = {
        {"<pack>Moc.exe -f \"%1\"", "<pack>Moc0.exe", "shipped copy"},
        {"<pack>MOC.EXE -f \"%1\"", "<pack>MOC.EXE", "pack converter"},
        {"<pack>Moc.exe -F \"%1\"", "<pack>Moc0.exe -F \"%1\"", ""},
    };
    File("deckcvt", "program");
    File("Moc0.exe", "shipped copy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string pack = Root + "Office 12/";
        // Without this, the "Moc0.exe" placed for an earlier row would count as already installed.
        fs::remove_all(pack);
        File("Office 12/MOC.EXE", "pack converter");
        // Replaces the six characters of "<pack>", so the text must begin with them.
        auto expand = [&](std::string text) { return text.replace(0, 6, pack); };
        // The foreign key in front and the CRLF line ends show that other lines are passed over
        // and no "\r" stays in the path.
        UseRegistry("Other.Key=value\r\n" + PackKey + "=" + expand(c.value) + "\r\n");
        InstallMocnv();
        EXPECT_EQ(MocnvPath, expand(c.expectedPath));
        if (!c.expectedFile.empty())
            EXPECT_EQ(Read(MocnvPath), c.expectedFile);
        // A later start finds the copy in place and leaves it.
        if (fs::exists(MocnvPath)) {
            // File takes a path relative to Root, so that prefix is cut off first.
            File(MocnvPath.substr(Root.size()), "installed earlier");
            InstallMocnv();
            EXPECT_EQ(Read(MocnvPath), "installed earlier");
        }
    }
}

TEST_F(ToolsTest, MissingRegistryOrKeyLeavesNoConverter)
{
    InstallMocnv();
    EXPECT_EQ(MocnvPath, "");
    UseRegistry("Word.Document.8\\shell\\Save As\\command=/opt/Moc.exe -f \"%1\"\n");
    InstallMocnv();
    EXPECT_EQ(MocnvPath, "");
    EXPECT_EQ(FailureOf([&] { Into(MocnvConvert, Root + "a.pptx", Root + "a.ppt"); }),
              "Mocnv Failed! Have you installed the software completely?");
}

TEST_F(ToolsTest, ToolsGetBothPathsWholeAndTheirFileReplacesTheTarget)
{
    MocnvPath = Root + "pack dir/Moc0.exe";
    WriteTool(MocnvPath, "from moc");
    WriteTool(Root + "ppt2x/ppt2x", "from ppt2x", 3); // a non-zero exit code does not matter
    // Spaces and quotes in the names would split or change the arguments if they went through a
    // shell unquoted.
    const std::string source = File("my talks/a \"b\" c.pptx");
    struct RunCase {
        TztToolConvert convert;
        std::string tool;
        std::string target;
        std::string output;
    };
    const RunCase cases[] = {
        {.convert = MocnvConvert, .tool = MocnvPath, .target = Root + "out put/a \"b\" c.ppt", .output = "from moc"},
        {.convert = Ppt2xConvert, .tool = Root + "ppt2x/ppt2x", .target = Root + "out put/a \"b\" c.pptx",
         .output = "from ppt2x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        File(c.target.substr(Root.size()), "older");
        EXPECT_EQ(FailureOf([&] { Into(c.convert, source, c.target); }), "");
        EXPECT_EQ(Written(c.target), c.output);
        const auto args = ToolArgs(c.tool);
        // Stops here because back() on an empty list is undefined.
        ASSERT_FALSE(args.empty());
        // Both tools get the output path as their last argument. It must be the temporary file,
        // beside the target and with the target's extension, not the target itself.
        const std::string temp = args.back();
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(c.target).parent_path()) << temp;
        EXPECT_EQ(fs::path(temp).extension(), fs::path(c.target).extension()) << temp;
        EXPECT_EQ(fs::path(temp).filename().string().substr(0, 2), ".~");
        if (c.tool == MocnvPath)
            EXPECT_EQ(args, (std::vector<std::string>{"-f", source, temp}));
        else
            EXPECT_EQ(args, (std::vector<std::string>{source, "-v", "0", "-o", temp}));
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ToolsTest, ToolThatWritesNothingFailsAndLeavesTheOlderTarget)
{
    MocnvPath = Root + "pack/Moc0.exe";
    WriteTool(MocnvPath, "");
    // Exit code 0 does not help when no output was written, just as code 3 did no harm when there
    // was some: the file decides, not the code.
    WriteTool(Root + "ppt2x/ppt2x", "", 0);
    const std::string source = File("in/a.ppt");
    const std::string target = File("out/a.pptx", "stale");
    EXPECT_EQ(FailureOf([&] { Into(MocnvConvert, source, target); }), "Convert Failed!");
    EXPECT_EQ(FailureOf([&] { Into(Ppt2xConvert, source, target); }), "Cnv2x Failed! Did you install .NET 2.0?");
    // A missing program must give the same message as one that writes nothing.
    fs::remove(Root + "ppt2x/ppt2x");
    EXPECT_EQ(FailureOf([&] { Into(Ppt2xConvert, source, target); }), "Cnv2x Failed! Did you install .NET 2.0?");
    MocnvPath = Root + "nowhere/Moc0.exe";
    EXPECT_EQ(FailureOf([&] { Into(MocnvConvert, source, target); }), "Convert Failed!");
    EXPECT_EQ(Read(target), "stale");
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace

namespace {

TEST_F(ToolsTest, TargetThatIsAFolderFailsWithAClearMessage)
{
    MocnvPath = Root + "pack/Moc0.exe";
    WriteTool(MocnvPath, "from moc");
    // The tool itself succeeds here; the failure comes when its file is to take the place of the
    // folder.
    fs::create_directories(Root + "out/a.ppt");
    const std::string message = FailureOf([&] { Into(MocnvConvert, File("in/a.pptx"), Root + "out/a.ppt"); });
    // rfind with position 0 tests only whether the message begins with this text, which leaves the
    // system's own reason after it open.
    EXPECT_EQ(message.rfind("Cannot put the converted file in place as \"" + Root + "out/a.ppt\": ", 0), 0u)
        << message;
    EXPECT_TRUE(fs::is_directory(Root + "out/a.ppt"));
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace

namespace {

TEST_F(ToolsTest, LongestFileNamesStillGetATemporaryFile)
{
    WriteTool(Root + "ppt2x/ppt2x", "from ppt2x");
    // 250 characters and ".pptx" make 255. Putting ".~" in front of the full name would give 257,
    // so the temporary name has to be shorter while keeping the extension.
    const std::string stem(250, 'n'); // with ".pptx", the longest name a folder takes
    fs::create_directories(Root + "out");
    EXPECT_EQ(FailureOf([&] { Into(Ppt2xConvert, File("in/" + stem + ".ppt"), Root + "out/" + stem + ".pptx"); }), "");
    EXPECT_EQ(Written(Root + "out/" + stem + ".pptx"), "from ppt2x");
    const std::string temp = ToolArgs(Root + "ppt2x/ppt2x").back();
    EXPECT_EQ(fs::path(temp).extension(), ".pptx");
}

} // namespace

namespace {

// A tool that hangs after writing part of its file, with a helper it started: both are
// stopped at the engine's deadline, and the job fails without touching the older target.
TEST_F(ToolsTest, HungToolIsStoppedAtTheEngineDeadline)
{
    setenv("DECKCVT_ENGINE_TIMEOUT", "1", 1);
    MocnvPath = Root + "pack/Moc0.exe";
    WriteTool(Root + "ppt2x/ppt2x", "");
    for (const std::string& tool : {MocnvPath, Root + "ppt2x/ppt2x"}) {
        fs::create_directories(fs::path(tool).parent_path());
        // The loop leaves the last argument, the temporary file, in "last". The script then writes
        // part of it, starts a sleeping helper, notes both process ids beside itself and waits, so
        // neither process ends by itself before the deadline.
        File(tool.substr(Root.size()), "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\nprintf partial > \"$last\"\n"
                                       "sleep 600 &\necho $! > '" + tool + ".helper'\necho $$ > '" + tool + ".pid'\nwait\n");
        fs::permissions(tool, fs::perms::owner_all);
    }
    const std::string source = File("in/a.ppt");
    const std::string target = File("out/a.pptx", "older");
    EXPECT_EQ(FailureOf([&] { Into(MocnvConvert, source, target); }),
              "Convert Failed! Moc0.exe did not finish within 1 seconds and was stopped.");
    EXPECT_EQ(FailureOf([&] { Into(Ppt2xConvert, source, target); }),
              "Cnv2x Failed! Did you install .NET 2.0? ppt2x did not finish within 1 seconds and was stopped.");
    // TearDown clears only the registry variable, so the short deadline has to be removed here.
    unsetenv("DECKCVT_ENGINE_TIMEOUT");
    // Still running two seconds after the kill: the state in /proc/PID/stat is not "Z" (a
    // zombie has ended), and a killed process takes a moment to get there.
    auto running = [](const std::string& pid) {
        // 200 rounds of 10 ms make the two seconds; the file is opened anew each time to get the
        // current state.
        for (int wait = 0; wait < 200; ++wait) {
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string line;
            // In "123 (sh) Z 1" the state stands two characters after the last ")". The search
            // runs from the end because a program name may itself contain ")". A stat file that
            // cannot be read means the process is gone.
            if (!std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z")
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    // The helper is checked as well, since stopping only the script would leave its sleep running.
    for (const std::string& tool : {MocnvPath, Root + "ppt2x/ppt2x"})
        for (const char* process : {".pid", ".helper"}) {
            std::string pid = Read(tool + process);
            ASSERT_FALSE(pid.empty()) << tool << process;
            // echo ends the id with a newline, which must not get into the /proc path.
            pid.resize(pid.find('\n'));
            EXPECT_FALSE(running(pid)) << tool << process;
        }
    EXPECT_EQ(Read(target), "older");
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace
