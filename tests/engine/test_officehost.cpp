// The office host with real LibreOffice: conversions both ways, unreadable files, hosts that
// die, hang or cannot start, recycling, profile slots, and no host left behind.
#include "engine_fixture.h"

#include "platform/ztOfficeHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Temp is a member, so each test gets a folder of its own, and that folder outlives the servers,
// which the tests hold as locals: they end before it goes.
class EngineTest : public ::testing::Test {
protected:
    EngineTempDir Temp;
    // The source is written on the first call and reused after that, so a test can call this in a
    // loop and get the same path without rewriting a file that a host may have open.
    std::string Deck() const
    {
        const std::string path = Temp.Path() + "/deck.fodp";
        if (!fs::exists(path))
            WriteFlatPresentation(path, 2);
        return path;
    }
};

TEST_F(EngineTest, ConvertsBothWaysAndWritesTheTargetFormat)
{
    // A folder name with characters that URLs escape and a non-ASCII letter.
    const std::string dir = Temp.Path() + "/deck #1 %20 é";
    fs::create_directories(dir);
    WriteFlatPresentation(dir + "/talk.fodp", 3);

    // The totals are asked for without naming a server, so earlier tests in the same process may
    // already have counted in them. The checks at the end therefore compare differences, not
    // absolute values.
    const TztOfficeHostTotals before = OfficeHostTotals();
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    EXPECT_EQ(app->Version(), "16.0");
    app->SetVisible(true);
    app->SetWindowState(2);
    EXPECT_FALSE(server.EngineVersion().empty());

    // The order matters: the first step writes the talk.ppt that the next two open, and their
    // results are the sources of the last two. Format 1 is checked as a binary file, 24 and 25 by
    // the main content type inside the package, which is what tells those two apart.
    const struct {
        const char* source;
        const char* target;
        int format;
    } steps[] = {
        {"talk.fodp", "talk.ppt", 1},
        {"talk.ppt", "from-ppt.pptx", 24},
        {"talk.ppt", "from-ppt.pptm", 25},
        {"from-ppt.pptx", "back.ppt", 1},
        {"from-ppt.pptm", "back-macro.ppt", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.target);
        const std::string target = dir + "/" + step.target;
        // The document has to stay open while the folder is listed, since a lock file would be
        // gone again after closing.
        auto deck = app->Open(dir + "/" + step.source);
        // An open document leaves no lock file beside its source: the host never writes there.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().rfind(".~lock", 0), std::string::npos) << entry.path();
        deck->SaveAs(target, step.format);
        deck->Close();
        if (step.format == 1)
            EXPECT_TRUE(IsPowerPoint97File(target));
        else
            EXPECT_EQ(MainContentType(target), step.format == 24 ? PptxMainType : PptmMainType);
    }
    // Five steps, with one open and one save each, make five conversions. For Load and Save no
    // exact growth is expected, just that both went up.
    const TztOfficeHostTotals after = OfficeHostTotals();
    EXPECT_EQ(after.Conversions - before.Conversions, 5);
    EXPECT_GT(after.Load, before.Load);
    EXPECT_GT(after.Save, before.Save);
}

TEST_F(EngineTest, UnreadableFilesFailWithTheirReasonAndTheHostGoesOn)
{
    // The signature of a compound file followed by filler: it looks like an old binary document
    // from its first bytes, so the expected reason is damage, unlike the plain words of notes.ppt,
    // which are no presentation at all.
    std::string oleJunk("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    oleJunk.append(4096, '\x5A');
    const struct {
        const char* name;
        std::string content; // not written when empty and the name is "missing.ppt"
        const char* reason;
    } cases[] = {
        {"empty.ppt", "", "the file is empty"},
        {"notes.ppt", "plain words, not slides\n", "the file is not a presentation"},
        {"broken.ppt", oleJunk, "the file is damaged"},
        {"broken.pptx", std::string("PK\x03\x04", 4) + std::string(2048, '\x01'), "the file is damaged"},
        {"missing.ppt", "", "the file does not exist"},
    };
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    // Noted before the failures and compared at the end: had a bad file cost the host its life,
    // the later conversion would run in a new process with another id.
    const pid_t pid = server.HostPid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Temp.Path() + "/" + c.name;
        // "empty.ppt" has the same empty content but must exist with zero bytes, so the name and
        // not the content decides what is left unwritten.
        if (std::string(c.name) != "missing.ppt")
            WriteFile(path, c.content);
        EXPECT_EQ(ErrorOf([&] { app->Open(path); }),
                  std::string("Cannot open the presentation: ") + c.reason + ".");
    }
    // A text document LibreOffice opens well, but as a text, not a presentation.
    const std::string letter = Temp.Path() + "/letter.ppt";
    WriteFlatTextDocument(letter);
    EXPECT_EQ(ErrorOf([&] { app->Open(letter); }),
              "Cannot open the presentation: the file is not a presentation.");

    auto deck = app->Open(Deck());
    // A refused format must leave the document usable: the same deck is saved as a ".pptx" right
    // after, without being opened again.
    EXPECT_EQ(ErrorOf([&] { deck->SaveAs(Temp.Path() + "/out.pdf", 32); }),
              "Cannot save the presentation: save format 32 is not supported.");
    deck->SaveAs(Temp.Path() + "/out.pptx", 24);
    deck->Close();
    EXPECT_EQ(MainContentType(Temp.Path() + "/out.pptx"), PptxMainType);
    EXPECT_EQ(server.HostPid(), pid);
}

TEST_F(EngineTest, DamagedPackageFailsAtOnceInsteadOfWaitingInADialog)
{
    // A package whose central directory is cut off: LibreOffice offers to repair it, in a dialog
    // nobody can answer. The deadline is short, so a dialog would end as "stopped responding".
    TztOfficeHostSettings settings = SuiteSettings();
    // The deadline also holds for the good conversion below that makes the package, so it cannot
    // be cut down to the time a failing open takes.
    settings.CallTimeout = std::chrono::seconds(10);
    TztOfficeHostServer server(settings);
    const std::string whole = Temp.Path() + "/whole.pptx";
    Convert(server, Deck(), whole, 24);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These four bytes start an entry of a zip's central directory. Cutting at the first of them
    // keeps the packed parts in front of it and drops the directory with the end record, so the
    // file still begins like a package but has no index.
    const size_t directory = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(directory, std::string::npos);
    const std::string damaged = Temp.Path() + "/damaged.pptx";
    WriteFile(damaged, bytes.substr(0, directory));

    auto app = server.CreateApplication();
    // The message alone would not show that the host survived; the same id after the failure does.
    const pid_t pid = server.HostPid();
    EXPECT_EQ(ErrorOf([&] { app->Open(damaged); }), "Cannot open the presentation: the file is damaged.");
    EXPECT_EQ(server.HostPid(), pid);
}

TEST_F(EngineTest, FullDiskIsSaidAsASentence)
{
    const std::string full = Temp.Path() + "/full";
    fs::create_directories(full);
    // The file system holds 16 KiB, too little for the presentation saved below. Mounting needs a
    // privilege that ordinary accounts lack, hence a skip and not a failure.
    if (mount("none", full.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no right to mount a small file system here";
    // Locals are destroyed in reverse order, so the server declared below ends first, then this
    // unmounts, and the fixture removes its folder last. MNT_DETACH takes the mount out of the
    // tree even if something still uses it.
    const struct Unmount {
        std::string Path;
        ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
    } unmount{full};
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    auto deck = app->Open(Deck());
    EXPECT_EQ(ErrorOf([&] { deck->SaveAs(full + "/out.ppt", 1); }),
              "Cannot save the presentation: there is no space left on the disk of the target folder.");
    // The failed save left the document open, so it is still closed in the normal way.
    deck->Close();
}

TEST_F(EngineTest, EncryptedCorpusFilesAreReportedAsPasswordProtected)
{
    const fs::path bad = ZT_SOURCE_DIR "/tests/fixtures/corpus/bad";
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    for (const char* name : {"Password_Protected-hello.ppt", "ppt_with_png_encrypted.ppt"}) {
        // The host gets a copy in the test's folder, so the corpus in the source tree is never the
        // file being opened.
        const std::string copy = Temp.Path() + "/" + name;
        fs::copy_file(bad / name, copy);
        EXPECT_EQ(ErrorOf([&] { app->Open(copy); }),
                  "Cannot open the presentation: it is password-protected (encrypted).");
    }
}

// A host that is killed, or stops answering, in the middle of a conversion.
struct LostHostCase {
    // Becomes the end of the test's name, so it may hold only characters that GoogleTest allows
    // there.
    const char* name;
    int signal;
    // The middle of the expected sentence, between "The office engine " and " while converting ".
    const char* phrase;
};

class LostHostTest : public EngineTest, public ::testing::WithParamInterface<LostHostCase> {};

TEST_P(LostHostTest, JobFailsWithASentenceAndTheNextJobGetsAFreshHost)
{
    TztOfficeHostSettings settings = SuiteSettings();
    // Short enough for the hung host, long enough for the fresh host's conversion on a busy machine.
    settings.CallTimeout = std::chrono::seconds(8);
    TztOfficeHostServer server(settings);
    const std::string source = Deck();
    // The application object is not kept; the deck alone has to be enough for the save that
    // follows.
    auto deck = server.CreateApplication()->Open(source);
    const pid_t pid = server.HostPid();
    // This must stop the test: kill() with the id 0 would send the signal to the test's own
    // process group.
    ASSERT_GT(pid, 0);

    // A killed host is gone at once, but a stopped one still exists and simply does not answer, so
    // in that case the error comes only after the 8 seconds of CallTimeout.
    kill(pid, GetParam().signal);
    EXPECT_EQ(ErrorOf([&] { deck->SaveAs(Temp.Path() + "/lost.pptx", 24); }),
              std::string("The office engine ") + GetParam().phrase + " while converting " + source + ".");
    // For the stopped host this means the server has ended it, since SIGSTOP by itself leaves the
    // process in place.
    EXPECT_FALSE(ProcessAlive(pid));

    // The same server object is used on purpose: it has to start the new host without help from
    // its caller.
    Convert(server, source, Temp.Path() + "/next.pptx", 24);
    EXPECT_EQ(MainContentType(Temp.Path() + "/next.pptx"), PptxMainType);
    EXPECT_NE(server.HostPid(), pid);
}

INSTANTIATE_TEST_SUITE_P(Faults, LostHostTest,
                         ::testing::Values(LostHostCase{"Killed", SIGKILL, "ended unexpectedly"},
                                           LostHostCase{"Hung", SIGSTOP, "stopped responding"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, HostThatCannotStartFailsCreateApplicationAndLeavesNoProcess)
{
    // The four ways to fail: no program, one that exits, one that says nothing, and one that
    // writes bytes that are no valid frame to descriptor 3. The last one stays alive afterwards,
    // yet is reported as ended and must be gone too. With exec, sleep takes over the shell's
    // process id, so the id noted is the one to look for.
    const struct {
        const char* name;
        const char* script; // nullptr: the program does not exist
        const char* message;
    } cases[] = {
        {"missing", nullptr, "The office engine could not start: "},
        {"exits", "exit 3\n", "The office engine ended unexpectedly while starting."},
        {"silent", "exec sleep 600\n", "The office engine stopped responding while starting."},
        {"garbled", "printf 'no frame at all' >&3\nexec sleep 600\n",
         "The office engine ended unexpectedly while starting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TztOfficeHostSettings settings = SuiteSettings();
        settings.StartTimeout = std::chrono::seconds(1);
        settings.HostPath = Temp.Path() + "/" + c.name;
        // Each started stand-in notes its process id.
        const std::string pids = settings.HostPath + ".pids";
        // The id is appended, so if a case starts its program more than once, each start leaves a
        // line to check.
        if (c.script)
            WriteScript(settings.HostPath, "#!/bin/sh\necho $$ >> '" + pids + "'\n" + c.script);
        TztOfficeHostServer server(settings);
        const std::string error = ErrorOf([&] { server.CreateApplication(); });
        // Only the beginning is compared, because the message for the missing program goes on with
        // a reason after the colon.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(server.HostPid(), 0);
        // For the missing program there is no such file: the first read fails, the count stays 0,
        // and that is what the last check expects.
        std::ifstream started(pids);
        int count = 0;
        for (int pid = 0; started >> pid; ++count)
            EXPECT_FALSE(ProcessAlive(pid)) << pid;
        EXPECT_EQ(count > 0, c.script != nullptr);
    }
}

TEST_F(EngineTest, ProfileTheHostCannotStartOnIsWipedAndRecreated)
{
    // A stand-in that refuses a profile holding a mark, as LibreOffice refuses a damaged one.
    TztOfficeHostSettings settings = SuiteSettings();
    // A cache folder of its own makes sure that no other server holds the first profile slot, so
    // the host is started on the very folder marked below.
    settings.CacheRoot = Temp.Path() + "/cache/slidewright";
    const std::string profile = settings.CacheRoot + "/office-profile-1";
    fs::create_directories(profile);
    WriteFile(profile + "/damaged", "x");
    // The script looks for the mark in its first argument, the profile folder. Without the mark it
    // replaces itself with the real host and passes on the same arguments, so the process the
    // server started becomes the host.
    settings.HostPath = WriteScript(Temp.Path() + "/host",
                                    "#!/bin/sh\n[ -e \"$1/damaged\" ] && exit 1\nexec '"
                                        + RealHost + "' \"$@\"\n");
    TztOfficeHostServer server(settings);
    // The refused start must not reach the caller: this conversion has to succeed on the wiped
    // profile.
    Convert(server, Deck(), Temp.Path() + "/out.ppt", 1);
    EXPECT_TRUE(IsPowerPoint97File(Temp.Path() + "/out.ppt"));
    EXPECT_FALSE(fs::exists(profile + "/damaged"));
    EXPECT_TRUE(fs::is_directory(profile));
}

TEST_F(EngineTest, HostIsReplacedAfterItsShareOfConversions)
{
    TztOfficeHostSettings settings = SuiteSettings();
    // With a share of 2, conversions 0 and 1 run in one host and conversion 2 in the next, so the
    // ids read as A, A, B. The second id is taken after the share is used up and is still A: the
    // change comes with the third conversion.
    settings.RecycleAfter = 2;
    TztOfficeHostServer server(settings);
    std::vector<pid_t> pids;
    for (int i = 0; i < 3; ++i) {
        Convert(server, Deck(), Temp.Path() + "/out" + std::to_string(i) + ".pptx", 24);
        pids.push_back(server.HostPid());
    }
    EXPECT_EQ(pids[0], pids[1]);
    EXPECT_NE(pids[1], pids[2]);
    EXPECT_FALSE(ProcessAlive(pids[0]));
}

TEST_F(EngineTest, RunningServersUseDistinctProfileSlots)
{
    // Held by pointer so that it can be ended before the second server, which must keep its slot
    // meanwhile.
    auto first = std::make_unique<TztOfficeHostServer>(SuiteSettings());
    TztOfficeHostServer second(SuiteSettings());
    first->CreateApplication();
    second.CreateApplication();
    EXPECT_NE(first->ProfileSlot(), second.ProfileSlot());
    const int freed = first->ProfileSlot();
    first.reset();
    TztOfficeHostServer third(SuiteSettings());
    third.CreateApplication();
    // If the first had slot 1 and the second slot 2, the third gets 1 again: a freed slot is
    // reused before a new one is opened.
    EXPECT_EQ(third.ProfileSlot(), freed);
}

TEST_F(EngineTest, NoHostOutlivesItsServer)
{
    // The two ways a host is let go: the server is destroyed with the application still in use, or
    // the application was told to quit before.
    enum Stage { Converted, Quit };
    for (const Stage stage : {Converted, Quit}) {
        SCOPED_TRACE(stage);
        pid_t pid = 0;
        {
            TztOfficeHostServer server(SuiteSettings());
            auto app = server.CreateApplication();
            pid = server.HostPid();
            Convert(server, Deck(), Temp.Path() + "/out.ppt", 1);
            if (stage == Quit)
                app->Quit();
            // After Quit the host may or may not have ended yet, so it is required to be alive
            // only in the other case. That shows the server's destructor ends it there.
            EXPECT_TRUE(stage == Quit || ProcessAlive(pid));
        }
        EXPECT_FALSE(ProcessAlive(pid));
    }
}

TEST_F(EngineTest, HostEndsWhenItsProgramIsKilled)
{
    int report[2];
    // The pipe brings the host's id out of the child, which has no other way to report before it
    // dies.
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The "program": starts a host, tells its id, and is killed without cleaning up.
        TztOfficeHostServer server(SuiteSettings());
        server.CreateApplication();
        const pid_t host = server.HostPid();
        (void)!write(report[1], &host, sizeof host);
        // SIGKILL cannot be caught, so no destructor runs in the child, and it never goes on into
        // the rest of the test run.
        raise(SIGKILL);
    }
    // While the parent held this end open, its read could never see the end of the data if the
    // child died before writing.
    close(report[1]);
    pid_t host = 0;
    ASSERT_EQ(read(report[0], &host, sizeof host), static_cast<ssize_t>(sizeof host));
    close(report[0]);
    waitpid(child, nullptr, 0);
    // The host is the child's child, so waitpid() cannot wait for it here, and it may need a
    // moment to notice that its program is gone.
    EXPECT_TRUE(AwaitProcessEnd(host));
}

TEST_F(EngineTest, StopSignalsSentToTheHostItselfLeaveItToTheConverter)
{
    // systemd and batch schedulers send a stop signal to every process of the converter: the
    // host goes on with its work until the converter ends it.
    WriteFlatPresentation(Temp.Path() + "/talk.fodp", 2);
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    const pid_t host = server.HostPid();
    // By default each of these signals ends a process, so a host that did not deal with them would
    // be lost before the conversion below.
    for (int stop : {SIGTERM, SIGINT, SIGHUP})
        kill(host, stop);
    auto deck = app->Open(Temp.Path() + "/talk.fodp");
    deck->SaveAs(Temp.Path() + "/talk.pptx", 24);
    deck->Close();
    EXPECT_TRUE(fs::exists(Temp.Path() + "/talk.pptx"));
    // A server that had quietly started a new host would also have written the file; the unchanged
    // id rules that out.
    EXPECT_EQ(server.HostPid(), host);
}

TEST(EngineSettings, ComeFromTheEnvironmentWithDefaults)
{
    // A value counts only when the whole text is a positive number: "7x" gives the default 200 and
    // not 7, and "1G" is not read as 1. Empty, zero and negative values also give the default.
    const struct {
        const char* timeout;
        const char* recycle;
        const char* memory;
        long expectTimeout;
        int expectRecycle;
        long expectMemory; // 0: the default share
    } cases[] = {
        {.timeout = "45", .recycle = "10", .memory = "512", .expectTimeout = 45, .expectRecycle = 10,
         .expectMemory = 512},
        {.timeout = "", .recycle = "", .memory = "", .expectTimeout = 300, .expectRecycle = 200, .expectMemory = 0},
        {.timeout = "abc", .recycle = "0", .memory = "0", .expectTimeout = 300, .expectRecycle = 200,
         .expectMemory = 0},
        {.timeout = "-3", .recycle = "7x", .memory = "1G", .expectTimeout = 300, .expectRecycle = 200,
         .expectMemory = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        setenv("DECKCVT_ENGINE_TIMEOUT", c.timeout, 1);
        setenv("DECKCVT_ENGINE_RECYCLE", c.recycle, 1);
        setenv("DECKCVT_ENGINE_MEMORY", c.memory, 1);
        // The environment is read anew on each call, so the values set for this row are the ones
        // that count.
        const TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
        EXPECT_EQ(settings.CallTimeout.count(), c.expectTimeout);
        EXPECT_EQ(settings.RecycleAfter, c.expectRecycle);
        EXPECT_EQ(settings.MemoryMiB, c.expectMemory);
    }
    unsetenv("DECKCVT_ENGINE_TIMEOUT");
    unsetenv("DECKCVT_ENGINE_RECYCLE");
    unsetenv("DECKCVT_ENGINE_MEMORY");

    // By default the servers that exist share the machine's memory; a setting is taken as it is.
    TztOfficeHostSettings shared = SuiteSettings();
    auto alone = std::make_unique<TztOfficeHostServer>(shared);
    const long whole = alone->MemoryMiB();
    EXPECT_GT(whole, 0);
    {
        // No host is started here; that the second server exists is enough. The first one's share
        // is worked out when asked: a whole of 8000 becomes 4000 while both exist.
        TztOfficeHostServer other(shared);
        EXPECT_EQ(alone->MemoryMiB(), whole / 2);
    }
    shared.MemoryMiB = 300;
    // The first server still exists, yet 300 is not halved.
    EXPECT_EQ(TztOfficeHostServer(shared).MemoryMiB(), 300);

    setenv("XDG_CACHE_HOME", "/srv/cache", 1);
    // A value set from outside would hide the default path that is checked next.
    unsetenv("DECKCVT_OFFICEHOST");
    TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
    EXPECT_EQ(settings.CacheRoot, "/srv/cache/slidewright");
    EXPECT_EQ(fs::path(settings.HostPath), fs::path(RealHost));
    setenv("DECKCVT_OFFICEHOST", "/opt/host", 1);
    EXPECT_EQ(TztOfficeHostSettings::FromEnvironment().HostPath, "/opt/host");
    unsetenv("DECKCVT_OFFICEHOST");
    unsetenv("XDG_CACHE_HOME");
}

} // namespace
