// What a run may replace or delete, and what it never touches: each case runs a real search and
// the real workers (with the stand-in engine) on small folders, then looks at the files on disk
// and at the rows.
#include "convert_fixture.h"

#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztTargetFile.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What one row of the batch should say. Status 1 is a job that succeeded, its message being the
// path of the target; status 2 is one that failed.
struct Row {
    int status;
    // Status 1: the message as it is. Status 2: fragments, split by "|", that the message holds.
    // "<R>" stands for the test's root folder.
    std::string message;
};

// One run from start to end: the folders before it, the search, the rows and the folders after it.
// Cases name just the fields they need; what they leave out is empty, false or zero.
struct SafetyCase {
    std::string name;
    Pairs files;    // created under the root with their content
    Pairs links;    // symbolic link under the root -> where it points (under the root)
    Pairs options;
    std::string source; // the searched folder; under the root unless absolute
    std::string mask;
    bool recursive;
    std::string target; // the target folder; under the root unless absolute
    std::vector<Row> rows;
    Pairs after;        // files under the root afterwards and their content; "-" for none there
    int opens;          // presentations the engine opened
    // Called with the source's path while the engine saves. A case uses it to play another program
    // that changes files in the middle of a job.
    std::function<void(const std::string& Source)> onSave = nullptr;
};

class SafetyTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        registration = std::make_unique<FakeEngineRegistration>(engine);
        // Makes the content of a target tell its source: a source holding "upper" gives a target
        // holding "from upper". This is how the tests see which of several sources won a name.
        engine->EchoSource = true;
        // Sets a known mask, because the expected permission bits depend on it. It belongs to the
        // whole process, so TearDown() has to put the earlier one back.
        previousMask = umask(022);
    }
    void TearDown() override
    {
        umask(previousMask);
        registration.reset();
        ConvertTest::TearDown();
    }

    std::string Under(const std::string& path) const { return !path.empty() && path[0] == '/' ? path : Root + path; }
    // Replaces each "<R>", however many a message holds, as failed rows may list several paths.
    std::string Expand(std::string text) const
    {
        for (auto at = text.find("<R>"); at != std::string::npos; at = text.find("<R>"))
            text.replace(at, 3, Root);
        return text;
    }

    // Shared with the registration and kept here as well, so that a test can set hooks and count
    // calls while the workers use the engine.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::unique_ptr<FakeEngineRegistration> registration;
    mode_t previousMask = 0;
};

// Tries to create a file instead of reading permission bits, which say little for root or on a
// read-only file system. O_EXCL keeps it from opening, and then deleting, a file that was there
// already. The folder must end in a slash.
bool CanCreateIn(const std::string& folder)
{
    const std::string probe = folder + "zt-probe";
    const int fd = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

TEST_F(SafetyTest, NothingOfTheRunOrOutsideItIsLost)
{
    // The source's name has 251 + 4 = 255 bytes, the most that common Linux file systems take, so
    // the source can be created while its target of 256 bytes cannot.
    const std::string longName = std::string(251, 'n') + ".ppt"; // its ".pptx" target is one byte too long
    // Rows are compared by position, so they stand in the order the search queues the files.
    // Sources that meet at one target get "a.pptx" first and "-deckcvt-a.pptx" second; a third
    // finds both taken by this run and fails, keeping its source even with DeleteSource.
    const SafetyCase cases[] = {
        {.name = "two sources, one target (letter case)", .files = {{"in/a.PPT", "upper"}, {"in/a.ppt", "lower"}},
         .options = {{"DeleteSource", "True"}}, .source = "in/", .mask = "*.ppt", .recursive = false, .target = "out/",
         .rows = {{1, "<R>out/a.pptx"}, {1, "<R>out/-deckcvt-a.pptx"}},
         .after = {{"out/a.pptx", "from upper"}, {"out/-deckcvt-a.pptx", "from lower"}, {"in/a.PPT", "-"},
                   {"in/a.ppt", "-"}},
         .opens = 2},
        {.name = "three sources, one target (flat target folder)",
         .files = {{"in/s1/a.ppt", "one"}, {"in/s2/a.ppt", "two"}, {"in/s3/a.ppt", "three"}},
         .options = {{"DeleteSource", "True"}, {"KeepTargetSubdirs", "False"}}, .source = "in/", .mask = "*.ppt",
         .recursive = true, .target = "out/",
         .rows = {{1, "<R>out/a.pptx"}, {1, "<R>out/-deckcvt-a.pptx"},
                  {2, "<R>in/s1/a.ppt|<R>in/s2/a.ppt|<R>out/a.pptx"}},
         .after = {{"out/a.pptx", "from one"}, {"out/-deckcvt-a.pptx", "from two"}, {"in/s1/a.ppt", "-"},
                   {"in/s3/a.ppt", "three"}},
         .opens = 2},
        {.name = "a target of an earlier run keeps the overwrite rule",
         .files = {{"in/a.ppt", "new"}, {"out/a.pptx", "old"}}, .source = "in/", .mask = "*.ppt", .recursive = false,
         .target = "out/", .rows = {{1, "<R>out/a.pptx"}}, .after = {{"out/a.pptx", "from new"}}, .opens = 1},
        {.name = "targets that are sources of the run",
         .files = {{"in/deck.ppt", "binary"}, {"in/deck.pptx", "open xml"}}, .source = "in/", .mask = "*.ppt?",
         .recursive = false, .target = "in/",
         .rows = {{1, "<R>in/-deckcvt-deck.pptx"}, {1, "<R>in/-deckcvt-deck.ppt"}},
         .after = {{"in/deck.ppt", "binary"}, {"in/deck.pptx", "open xml"}, {"in/-deckcvt-deck.pptx", "from binary"},
                   {"in/-deckcvt-deck.ppt", "from open xml"}},
         .opens = 2},
        {.name = "links: folders below the source are not entered, a linked file loses only its link",
         .files = {{"in/a.ppt", "a"}, {"outside/x.ppt", "x"}, {"outside/y.ppt", "y"}},
         .links = {{"in/sub", "outside"}, {"in/l.ppt", "outside/y.ppt"}}, .options = {{"DeleteSource", "True"}},
         .source = "in/", .mask = "*.ppt", .recursive = true, .target = "out/",
         .rows = {{1, "<R>out/a.pptx"}, {1, "<R>out/l.pptx"}},
         .after = {{"outside/x.ppt", "x"}, {"outside/y.ppt", "y"}, {"in/l.ppt", "-"}, {"out/sub/x.pptx", "-"},
                   {"out/l.pptx", "from y"}},
         .opens = 2},
        {.name = "the source folder itself may be a link", .files = {{"in/a.ppt", "a"}}, .links = {{"via", "in"}},
         .source = "via/", .mask = "*.ppt", .recursive = true, .target = "out/", .rows = {{1, "<R>out/a.pptx"}},
         .after = {{"out/a.pptx", "from a"}}, .opens = 1},
        {.name = "the target folder inside the source tree is not searched",
         .files = {{"in/a.ppt", "a"}, {"in/out/old.ppt", "earlier output"}}, .source = "in/", .mask = "*.ppt",
         .recursive = true, .target = "in/out/", .rows = {{1, "<R>in/out/a.pptx"}},
         .after = {{"in/out/old.ppt", "earlier output"}, {"in/out/old.pptx", "-"}, {"in/out/out/old.pptx", "-"}},
         .opens = 1},
        {.name = "temporary targets and the office's lock and temporary files are not queued",
         .files = {{"in/a.ppt", "a"}, {"in/.~deckcvt-0123456789abcdef-b.ppt", "temp"}, {"in/.~lock.a.ppt#", "lock"},
                   {"in/lu2417abcd.tmp", "office temp"}},
         .source = "in/", .mask = "*", .recursive = false, .target = "out/", .rows = {{1, "<R>out/a.pptx"}},
         .after = {{"in/.~lock.a.ppt#", "lock"}, {"in/lu2417abcd.tmp", "office temp"}}, .opens = 1},
        {.name = "a missing source folder is a failed row", .source = "missing/", .mask = "*.ppt", .recursive = true,
         .target = "out/", .rows = {{2, "<R>missing/|No such file or directory"}}, .opens = 0},
        {.name = "a source folder that is a file is a failed row", .files = {{"in.ppt", "x"}}, .source = "in.ppt/",
         .mask = "*.ppt", .recursive = true, .target = "out/", .rows = {{2, "<R>in.ppt/|Not a directory"}},
         .after = {{"in.ppt", "x"}}, .opens = 0},
        {.name = "a folder without a mask is a failed row", .files = {{"in/a.ppt", "a"}}, .source = "in/", .mask = "",
         .recursive = false, .target = "out/", .rows = {{2, "<R>in/|mask"}}, .after = {{"in/a.ppt", "a"}},
         .opens = 0},
        {.name = "an empty folder is a run without jobs", .files = {{"in/notes.txt", "text"}}, .source = "in/",
         .mask = "*.ppt", .recursive = true, .target = "out/", .opens = 0},
        {.name = "names are bytes", .files = {{"in/d\xff/a\xfe.ppt", "bytes"}}, .source = "in/", .mask = "*.ppt",
         .recursive = true, .target = "out/", .rows = {{1, "<R>out/d\xff/a\xfe.pptx"}},
         .after = {{"out/d\xff/a\xfe.pptx", "from bytes"}}, .opens = 1},
        {.name = "a target name over the system's limit fails before the engine",
         .files = {{"in/" + longName, "long"}}, .source = "in/", .mask = "*.ppt", .recursive = false, .target = "out/",
         .rows = {{2, "<R>out/|File name too long"}}, .after = {{"in/" + longName, "long"}}, .opens = 0},
        {.name = "a target folder that cannot be created fails before the engine",
         .files = {{"in/a.ppt", "a"}, {"blocker", "a file"}}, .source = "in/", .mask = "*.ppt", .recursive = false,
         .target = "blocker/out/", .rows = {{2, "<R>blocker/out/|<R>blocker/out/a.pptx|Not a directory"}},
         .after = {{"in/a.ppt", "a"}, {"blocker", "a file"}}, .opens = 0},
        {.name = "a source replaced during its conversion is kept, and its conversion is not put in place",
         .files = {{"in/a.ppt", "first"}}, .options = {{"DeleteSource", "True"}}, .source = "in/", .mask = "*.ppt",
         .recursive = false, .target = "out/", .rows = {{2, "<R>in/a.ppt|changed during its conversion"}},
         .after = {{"in/a.ppt", "second"}, {"out/a.pptx", "-"}}, .opens = 1,
         .onSave = [](const std::string& source) {
             // Renaming a finished file over the source puts a different file at the same path,
             // the way many editors save. The last case covers the other way, writing on in the
             // file itself.
             std::ofstream(source + ".new") << "second";
             fs::rename(source + ".new", source);
         }},
        {.name = "a target that another program replaced during the conversion is kept (IsOverwrite=True)",
         .files = {{"in/a.ppt", "mine"}, {"out/a.pptx", "old"}}, .options = {{"DeleteSource", "True"}},
         .source = "in/", .mask = "*.ppt", .recursive = false, .target = "out/",
         .rows = {{1, "<R>out/-deckcvt-a.pptx"}},
         .after = {{"out/a.pptx", "another program's"}, {"out/-deckcvt-a.pptx", "from mine"}, {"in/a.ppt", "-"}},
         .opens = 1,
         .onSave = [](const std::string& source) {
             // Going up twice from "in/a.ppt" gives the test's root, from which the target's path
             // is built.
             const fs::path target = fs::path(source).parent_path().parent_path() / "out" / "a.pptx";
             std::ofstream(target.string() + ".new") << "another program's";
             fs::rename(target.string() + ".new", target);
         }},
        {.name = "a source written during its conversion fails it, also without DeleteSource",
         .files = {{"in/a.ppt", "first"}, {"out/a.pptx", "old"}}, .source = "in/", .mask = "*.ppt", .recursive = false,
         .target = "out/", .rows = {{2, "<R>in/a.ppt|changed during its conversion"}},
         .after = {{"in/a.ppt", "first and more"}, {"out/a.pptx", "old"}}, .opens = 1,
         .onSave = [](const std::string& source) { std::ofstream(source, std::ios::app) << " and more"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // This list must hold every top-level name the cases create, or files of one case leak
        // into the next. Removing "via" takes away just the link, as remove_all does not follow
        // symbolic links.
        for (const char* folder : {"in", "out", "outside", "via", "blocker", "in.ppt"})
            fs::remove_all(Root + folder, ignored);
        // Files come before links, because a link such as "in/l.ppt" needs its folder to exist.
        for (const auto& [path, content] : c.files)
            File(path, content);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(Root + to, Root + link);
        // The project's options last from case to case, so those an earlier case set are blanked
        // first. An option newly used in the table has to be added here too.
        for (const char* option : {"DeleteSource", "KeepTargetSubdirs"})
            Project->SetOptionValue(option, "");
        for (const auto& [key, value] : c.options)
            Project->SetOptionValue(key, value);
        // Assigned even when the case has no hook, so that the previous case's hook does not run
        // again.
        engine->OnSave = c.onSave;
        // Forgets the calls of the previous case; the number of opened presentations is compared
        // for each case alone.
        engine->TakeCalls();

        TztBatch batch;
        batch.StartSearch(Under(c.source), Under(c.target), c.mask, c.recursive);
        Run(batch, Under(c.target));

        const std::vector<BatchRow> rows = CopyRows(batch);
        // A wrong number of rows is reported with all rows printed, and the loop below still
        // compares those that both sides have.
        EXPECT_EQ(rows.size(), c.rows.size()) << ::testing::PrintToString(rows);
        int failed = 0;
        for (size_t i = 0; i < std::min(rows.size(), c.rows.size()); ++i) {
            const BatchRow& row = rows[i];
            SCOPED_TRACE(row.File);
            EXPECT_EQ(row.Status, c.rows[i].status);
            if (c.rows[i].status == 2) {
                ++failed;
                std::stringstream fragments(Expand(c.rows[i].message));
                // Each piece between the "|" signs must occur somewhere in the message, in no set
                // order. "<R>in/|mask" asks for the folder's path and the word "mask".
                for (std::string fragment; std::getline(fragments, fragment, '|');)
                    EXPECT_NE(row.Result.find(fragment), std::string::npos) << row.Result << "\nlacks " << fragment;
            } else {
                EXPECT_EQ(row.Result, Expand(c.rows[i].message));
            }
        }
        EXPECT_EQ(batch.FailedCount(), failed);
        for (const auto& [path, content] : c.after) {
            // symlink_status looks at the link itself, so a link left behind counts as present
            // even if it leads nowhere.
            if (content == "-")
                EXPECT_FALSE(fs::exists(fs::symlink_status(Root + path))) << path;
            else
                EXPECT_EQ(Written(Root + path), content) << path;
        }
        // Zero here shows that a failed job was stopped before the engine was asked to do
        // anything.
        EXPECT_EQ(engine->Count("Open "), c.opens);
        for (const std::string& left : Leftovers()) {
            // One case puts files with temporary names into the source folder itself. Those must
            // survive and are not leftovers of the run.
            const bool planted = std::any_of(c.files.begin(), c.files.end(),
                                             [&](const auto& file) { return Root + file.first == left; });
            EXPECT_TRUE(planted) << "left behind: " << left;
        }
    }
}

TEST_F(SafetyTest, TargetFolderWhereNothingCanBeWrittenFailsBeforeTheEngine)
{
    const std::string folder = "/sys/"; // exists; not even root may create files there
    // Where the system does allow new files in this folder, the failure cannot be provoked, so the
    // test is skipped instead of failing.
    if (CanCreateIn(folder))
        GTEST_SKIP() << folder << " takes new files here";
    TztBatch batch;
    batch.AddFile(File("in/a.ppt"));
    Run(batch, folder);
    const BatchRow row = CopyRows(batch).at(0);
    const std::string& message = row.Result;
    EXPECT_EQ(row.Status, 2);
    // The message has to name the folder, the complete target and the system's reason, so that a
    // user can see what to change.
    for (const std::string fragment : {folder, folder + "a.pptx", std::string("Permission denied")})
        EXPECT_NE(message.find(fragment), std::string::npos) << message << "\nlacks " << fragment;
    EXPECT_EQ(engine->Count("Open "), 0);
}

TEST_F(SafetyTest, ASourceThatIsNoRegularFileFailsWithoutWaitingOnIt)
{
    // Opening a pipe for reading waits for a writer that never comes.
    const std::string good = File("in/b.ppt");
    // The name fits the mask, so the search queues the pipe like a presentation. The regular file
    // beside it shows that the run goes on after the failure.
    const std::string pipe = Root + "in/a.ppt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    TztBatch batch;
    batch.StartSearch(Root + "in/", Root + "out/", "*.ppt", false);
    // If a job opened the pipe, the run would hang here and not return with a failed row.
    Run(batch, Root + "out/");
    auto rows = RowsByFile(batch);
    EXPECT_EQ(rows[pipe].Outcome(), std::make_pair(2, "Cannot read the source \"" + pipe + "\": it is not a regular file."));
    EXPECT_EQ(rows[good].Outcome(), std::make_pair(1, Root + "out/b.pptx"));
    EXPECT_EQ(engine->Count("Open "), 1);
    EXPECT_FALSE(fs::exists(Root + "out/a.pptx"));
}

TEST_F(SafetyTest, WorkersTogetherNeverShareATarget)
{
    // With three workers and subfolders not kept, nine sources want "out/a.pptx" at the same time.
    // Just two names can be had, the plain one and the one of the rename rule, so two jobs succeed
    // and seven fail.
    Project->SetOptionValue("ThreadsCount", "3");
    Project->SetOptionValue("KeepTargetSubdirs", "False");
    Project->SetOptionValue("DeleteSource", "True");
    constexpr int sources = 9;
    for (int i = 0; i < sources; ++i)
        File("in/" + std::to_string(i) + "/a.ppt", std::to_string(i));
    TztBatch batch;
    batch.StartSearch(Root + "in/", Root + "out/", "*.ppt", true);
    Run(batch, Root + "out/");

    // A set, so one source written under both names would count once and fail the size check.
    std::set<std::string> written;
    for (const std::string name : {"a.pptx", "-deckcvt-a.pptx"})
        written.insert(Written(Root + "out/" + name));
    EXPECT_EQ(written.size(), 2u) << "two sources, one each";
    int kept = 0;
    for (int i = 0; i < sources; ++i) {
        // Which two sources win depends on the timing of the workers, so it is read from the
        // targets' content. With DeleteSource, exactly the winners must be gone: a lost source
        // without a target would show here.
        const bool converted = written.count("from " + std::to_string(i)) == 1;
        EXPECT_EQ(fs::exists(Root + "in/" + std::to_string(i) + "/a.ppt"), !converted) << i;
        kept += !converted;
    }
    EXPECT_EQ(kept, sources - 2);
    EXPECT_EQ(batch.SucceededCount(), 2);
    EXPECT_EQ(batch.FailedCount(), sources - 2);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SafetyTest, AbandonedJobsLeaveNoTemporaryAndNoTarget)
{
    // Starts at -1, so a hook that did not run differs from one that found nothing to remove.
    int removed = -1;
    // Removes the temporary file from under the engine while it is saving, which stands for a run
    // being abandoned. The one job has one live temporary, hence 1.
    engine->OnSave = [&](const std::string&) { removed = TztTargetFile::RemoveLiveTemporaries(); };
    TztBatch batch;
    batch.AddFile(File("in/a.ppt"));
    Run(batch, Root + "out/");
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(fs::exists(Root + "out/a.pptx"));
    EXPECT_TRUE(Leftovers().empty()) << "the engine wrote on after the removal; the job removes that too";
    EXPECT_EQ(batch.FailedCount(), 1);
    // The finished job must also have taken its temporary off the list of live ones.
    EXPECT_EQ(TztTargetFile::RemoveLiveTemporaries(), 0);
}

TEST_F(SafetyTest, NewTargetsTakeTheSourcesBitsReplacedOnesKeepTheirs)
{
    struct ModeCase {
        mode_t source;
        mode_t existing; // 0: no target before the run
        uid_t owner;     // of the existing target
        mode_t expected;
    };
    // For a new target the umask is taken off the source's bits: 0664 without 022 is 0644. A
    // target that exists keeps its own bits whatever the source has, so 0600 stays 0600 under a
    // source of 0644.
    const ModeCase cases[] = {
        {.source = 0600, .existing = 0, .owner = 0, .expected = 0600},
        {.source = 0664, .existing = 0, .owner = 0, .expected = 0644}, // less the umask
        {.source = 0644, .existing = 0600, .owner = 1234, .expected = 0600},
        {.source = 0600, .existing = 0644, .owner = 0, .expected = 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.existing));
        const std::string source = File("in/a.ppt", "deck");
        ASSERT_EQ(chmod(source.c_str(), c.source), 0);
        const std::string target = Root + "out/a.pptx";
        // Takes away the target of the previous case, whose bits would otherwise be kept in a case
        // meant to have none.
        fs::remove(target);
        if (c.existing) {
            File("out/a.pptx", "older");
            ASSERT_EQ(chmod(target.c_str(), c.existing), 0);
            // Only root may give a file to another owner, so ownership is set, and later checked,
            // just when the test runs as root.
            if (geteuid() == 0)
                ASSERT_EQ(chown(target.c_str(), c.owner, c.owner), 0);
        }
        TztBatch batch;
        batch.AddFile(source);
        Run(batch, Root + "out/");
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(Written(target), "from deck");
        // The mask drops the file type from st_mode and leaves the permission bits together with
        // set-user-id, set-group-id and sticky.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        if (c.existing && geteuid() == 0) {
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.owner);
        }
    }

    // A target replaced by another program meanwhile is kept; the file that takes the rename
    // rule's name instead is a new one, with its source's bits.
    const std::string source = File("in/a.ppt", "deck");
    // 0640 loses nothing to the umask of 022, and it differs from the 0644 that the other
    // program's file gets, so the result shows whose bits were taken.
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    const std::string target = Root + "out/a.pptx";
    engine->OnSave = [&](const std::string&) {
        std::ofstream(target + ".new") << "another program's";
        fs::rename(target + ".new", target);
    };
    TztBatch batch;
    batch.AddFile(source);
    Run(batch, Root + "out/");
    struct stat st {};
    ASSERT_EQ(stat((Root + "out/-deckcvt-a.pptx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(target), "another program's");
}

} // namespace
