// The office host against hostile documents: linked resources are never loaded, a host past
// its memory limit ends and the next job gets a fresh one, hosts start only when asked for,
// and profile slots stay cheap to claim and honest about failures.
#include "engine_fixture.h"

#include "platform/ztOfficeHost.h"
#include "platform/ztOfficeHostProfile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An HTTP server on 127.0.0.1 that counts the connections made to it and answers each with
// the picture. It serves until it is destroyed.
class PictureServer {
public:
    // The kernel picks the port: the zeroed address leaves sin_port at 0, and getsockname writes
    // the chosen number back into the same structure. The socket is already listening when the
    // constructor returns, so an early connection waits in the queue of 16 even if the thread has
    // not run yet.
    PictureServer()
    {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(Listener, 16) != 0
            || getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
        Port = ntohs(address.sin_port);
        // Started last, because Serve uses Listener from its first poll. Stop and Count already
        // hold their initial values here, since member initialisers run before the constructor's
        // body.
        Thread = std::thread([this] { Serve(); });
    }
    // The order matters: Stop lets the loop in Serve end, join waits for it, and the listener is
    // closed when nothing polls it any more. An idle server ends within about 100 ms; one waiting
    // for a silent client can take the 2 seconds of that wait as well.
    ~PictureServer()
    {
        Stop = true;
        Thread.join();
        close(Listener);
    }
    // The numeric address needs no name lookup. Serve does not look at the path, so "/x.png" only
    // gives the link the look of a picture.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port) + "/x.png"; }
    int Connections() const { return Count; }

private:
    void Serve()
    {
        while (!Stop) {
            // The wait is cut into 100 ms pieces so that Stop is noticed. A blocking accept would
            // hold up the destructor's join for good when nobody connects, which is the outcome
            // the test hopes for.
            pollfd ready{Listener, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counted at accept, before anything is read, so a client that connects and sends no
            // request counts too.
            ++Count;
            char request[4096];
            // A client that stays silent is given 2 seconds and then answered all the same. What
            // it sent is thrown away; reading it merely takes the request off the socket before
            // the reply.
            pollfd incoming{client, POLLIN, 0};
            if (poll(&incoming, 1, 2000) > 0)
                (void)!read(client, request, sizeof request);
            const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                      + std::to_string(MarkedPicture.size()) + "\r\n\r\n" + MarkedPicture;
            (void)!write(client, reply.data(), reply.size());
            close(client);
        }
    }

    int Listener = -1;
    int Port = 0;
    // Stop and Count are shared between the test's thread and the serving thread without a lock,
    // hence atomic.
    std::atomic<bool> Stop{false};
    std::atomic<int> Count{0};
    std::thread Thread;
};

class IsolationTest : public ::testing::Test {
protected:
    EngineTempDir Temp;

    // A ".pptx" whose one picture is embedded, made by the host from a flat presentation.
    std::string PictureDeck(const std::string& name)
    {
        const std::string flat = Temp.Path() + "/" + name + ".fodp";
        const std::string pptx = Temp.Path() + "/" + name + ".pptx";
        WritePictureDeck(flat);
        // This server is local to the function, so it is destroyed before the caller gets the path
        // and changes the links inside the package.
        TztOfficeHostServer server(SuiteSettings());
        Convert(server, flat, pptx, 24);
        return pptx;
    }
};

TEST_F(IsolationTest, PictureLinkedToAWebAddressIsNeverFetched)
{
    // Declared before the office servers, so it outlives them and is still counting while they
    // shut down.
    PictureServer web;
    const std::string deck = PictureDeck("web");
    // The link is put in after the deck was made, so the conversions below are the first to meet
    // the web address.
    LinkPictureTo(deck, web.Url());
    // The profile's settings alone, and with the host in a network of its own.
    for (const bool ownNetwork : {false, true}) {
        SCOPED_TRACE(ownNetwork ? "own network" : "shared network");
        TztOfficeHostSettings settings = SuiteSettings();
        settings.OwnNetwork = ownNetwork;
        TztOfficeHostServer server(settings);
        for (const auto& [target, format] : {std::pair{"/web-out.pptx", 24}, std::pair{"/web-out.ppt", 1}})
            Convert(server, deck, Temp.Path() + target, format);
        // The count is never reset, so it covers both target formats and the earlier round as
        // well.
        EXPECT_EQ(web.Connections(), 0);
    }
}

TEST_F(IsolationTest, PictureLinkedToALocalFileDoesNotReachTheTarget)
{
    const std::string secret = Temp.Path() + "/secret.png";
    // The file really exists and holds the marked picture, so a host that followed the link would
    // have something to embed.
    WriteFile(secret, MarkedPicture);
    const std::string deck = PictureDeck("local");
    LinkPictureTo(deck, "file://" + secret);
    TztOfficeHostServer server(SuiteSettings());
    const std::string target = Temp.Path() + "/local-out.pptx";
    Convert(server, deck, target, 24);
    // Checked first so that the missing mark below cannot be explained by a target that is empty
    // or no presentation.
    EXPECT_EQ(MainContentType(target), PptxMainType);
    EXPECT_EQ(PackageParts(target).find(PictureMark), std::string::npos);
}

TEST_F(IsolationTest, HostRunsInANetworkOfItsOwnWhereTheKernelAllows)
{
    // Asked of a fresh single-threaded program: the kernel refuses a new user namespace to a
    // process with several threads, as a child forked from a sanitizer's test program is.
    if (std::system("unshare --user --net true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this kernel does not give an unprivileged process a network of its own";
    TztOfficeHostServer server(SuiteSettings());
    // HostPid has a process to name only once the application was asked for, since constructing
    // the server starts no host.
    server.CreateApplication();
    // These links read like "net:[4026531840]": the number identifies the namespace, so two
    // processes in the same network give equal text.
    const fs::path own = fs::read_symlink("/proc/self/ns/net");
    EXPECT_NE(fs::read_symlink("/proc/" + std::to_string(server.HostPid()) + "/ns/net"), own);
}

TEST_F(IsolationTest, HostPastItsMemoryLimitEndsAndTheNextJobGetsAFreshHost)
{
    // The deck is made under the suite's own settings; the 400 MiB limit applies only to the
    // server that converts it below.
    const std::string bomb = PictureDeck("bomb");
    NestGroups(bomb, 100000);
    TztOfficeHostSettings settings = SuiteSettings();
    settings.MemoryMiB = 400;
    TztOfficeHostServer server(settings);
    // Started ahead of the conversion so that the process id of the host that is going to end can
    // be noted.
    server.CreateApplication();
    const pid_t first = server.HostPid();
    EXPECT_EQ(ErrorOf([&] { Convert(server, bomb, Temp.Path() + "/bomb-out.pptx", 24); }),
              "The presentation needs more memory than the office engine may use (400 MiB).");
    EXPECT_FALSE(ProcessAlive(first));
    EXPECT_FALSE(fs::exists(Temp.Path() + "/bomb-out.pptx"));

    const std::string deck = Temp.Path() + "/deck.fodp";
    WriteFlatPresentation(deck, 2);
    // The same server object is used again: it has to replace the ended host by itself, without
    // the caller doing anything. The differing process id below proves that it did.
    Convert(server, deck, Temp.Path() + "/next.pptx", 24);
    EXPECT_EQ(MainContentType(Temp.Path() + "/next.pptx"), PptxMainType);
    EXPECT_NE(server.HostPid(), first);
}

TEST_F(IsolationTest, LargeFileThatIsNoPresentationFailsWithinALittleMemory)
{
    // A null reason means that just the beginning of the message is checked for that file.
    const struct {
        const char* name;
        std::string head;
        const char* reason;
    } cases[] = {
        {"words.ppt", "plain words, not slides\n", "the file is not a presentation"},
        {"compound.ppt", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), nullptr},
    };
    TztOfficeHostSettings settings = SuiteSettings();
    // Chosen below the file size of 256 MiB, so a host that read the whole file into memory would
    // pass its limit and the error would not begin as expected.
    settings.MemoryMiB = 250;
    TztOfficeHostServer server(settings);
    auto app = server.CreateApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Temp.Path() + "/" + c.name;
        WriteFile(path, c.head);
        // Growing the file keeps the head written above and fills the rest with zeros: 256 << 20
        // is 268,435,456 bytes.
        fs::resize_file(path, 256ull << 20); // more than the limit, sparse on disk
        const std::string error = ErrorOf([&] { app->Open(path); });
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The full text is printed when it does not.
        EXPECT_EQ(error.rfind("Cannot open the presentation: ", 0), 0u) << error;
        if (c.reason)
            EXPECT_EQ(error, std::string("Cannot open the presentation: ") + c.reason + ".");
    }
}

TEST_F(IsolationTest, CompoundFileReasonComesFromItsDirectory)
{
    // The files differ in the stream names they carry, and the expected reason follows those, not
    // the extension: the encrypted one is called ".pptx" although its content is a compound file.
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"encrypted.pptx", CompoundFileWithStreams({"EncryptionInfo", "EncryptedPackage"}), "it is password-protected (encrypted)"},
        {"plain.ppt", CompoundFileWithStreams({"Current User", "PowerPoint Document"}), "the file is damaged"},
        {"looping.ppt", CompoundFileWithStreams({"Other"}, true), "the file is damaged"},
    };
    TztOfficeHostServer server(SuiteSettings());
    auto app = server.CreateApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Temp.Path() + "/" + c.name;
        WriteFile(path, c.content);
        EXPECT_EQ(ErrorOf([&] { app->Open(path); }), std::string("Cannot open the presentation: ") + c.reason + ".");
    }
}

TEST_F(IsolationTest, ServerStartsItsHostOnlyWhenAskedForTheApplication)
{
    const std::string started = Temp.Path() + "/started";
    TztOfficeHostSettings settings = SuiteSettings();
    // A cache of its own, because the test looks for the lock file of slot 1, which other servers
    // sharing a cache could have created.
    settings.CacheRoot = Temp.Path() + "/cache";
    settings.StartTimeout = std::chrono::seconds(2);
    settings.HostPath = WriteScript(Temp.Path() + "/host", "#!/bin/sh\necho x >> '" + started + "'\nexit 3\n");
    { TztOfficeHostServer idle(settings); }
    EXPECT_FALSE(fs::exists(started));
    EXPECT_FALSE(fs::exists(settings.CacheRoot + "/office-profile-1.lock"));
    TztOfficeHostServer busy(settings);
    // ErrorOf takes up the expected failure. Its text is not compared, because here it matters
    // only that the script was run.
    ErrorOf([&] { busy.CreateApplication(); });
    EXPECT_TRUE(fs::exists(started));
}

TEST_F(IsolationTest, NewSlotsStartOnCopiesOfOneSettledTemplate)
{
    // The build settles a template beside the host; the installed one is read-only.
    const TztOfficeHostSettings defaults = TztOfficeHostSettings::FromEnvironment();
    ASSERT_EQ(defaults.TemplateDir, ZT_BINARY_DIR "/bin/office-profile-template");
    ASSERT_TRUE(OfficeProfileExists(defaults.TemplateDir));
    const std::string readOnly = Temp.Path() + "/installed-template";
    fs::copy(defaults.TemplateDir, readOnly, fs::copy_options::recursive);
    // The recursive iterator visits what is inside the folder but not the folder itself, which is
    // why its own write permission is taken away separately afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(readOnly))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::remove);

    const struct {
        const char* name;
        std::string templateDir; // empty: none, the cache settles one
    } cases[] = {{"build's", defaults.TemplateDir}, {"installed", readOnly}, {"none", ""}};
    const std::string deck = Temp.Path() + "/deck.fodp";
    WriteFlatPresentation(deck, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TztOfficeHostSettings settings = SuiteSettings();
        settings.CacheRoot = Temp.Path() + "/cache-" + c.name;
        settings.TemplateDir = c.templateDir;
        // Both servers live at the same time on one cache. The first still holds slot 1 when the
        // second converts, so the second has to claim slot 2.
        TztOfficeHostServer first(settings), second(settings);
        Convert(first, deck, Temp.Path() + "/first.pptx", 24);
        Convert(second, deck, Temp.Path() + "/second.pptx", 24);
        const std::string settled = settings.CacheRoot + "/office-profile-template/user/registrymodifications.xcu";
        // A template appears in the cache only when the settings name none; otherwise the slots
        // are copied straight from the given folder.
        EXPECT_EQ(fs::exists(settled), c.templateDir.empty());
        for (const int slot : {1, 2}) {
            const std::string profile = settings.CacheRoot + "/office-profile-" + std::to_string(slot);
            EXPECT_TRUE(fs::exists(profile + "/user/registrymodifications.xcu")) << profile;
            // The copy is its owner's to change, whatever the template's permissions.
            for (const auto& entry : fs::recursive_directory_iterator(profile))
                EXPECT_NE(entry.status().permissions() & fs::perms::owner_write, fs::perms::none) << entry.path();
        }
        // No half-made template may stay behind under the ".new" name, whichever way the slots
        // were filled.
        EXPECT_FALSE(fs::exists(settings.CacheRoot + "/office-profile-template.new"));
    }
}

TEST_F(IsolationTest, CacheInTheTemporaryFolderEndsWithItsTask)
{
    // A home cache outside TMPDIR and /tmp, wherever this build lives.
    char home[] = "/var/tmp/zt-cache-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const struct {
        const char* name;
        std::string cacheHome;
        bool taskCache;
    } cases[] = {
        {"in TMPDIR", Temp.Path() + "/task", true},
        {"in the home", std::string(home) + "/cache", false},
    };
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // The value is copied because the setenv calls below may invalidate what getenv returned. The
    // old pointer is used later only to tell an unset variable from an empty one.
    const std::string savedCache = oldCache ? oldCache : "";
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", Temp.Path().c_str(), 1);
    const std::string deck = Temp.Path() + "/deck.fodp";
    WriteFlatPresentation(deck, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables must be in place before FromEnvironment runs, because it derives the
        // cache folder and the removal of the slot from them.
        setenv("XDG_CACHE_HOME", c.cacheHome.c_str(), 1);
        TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
        EXPECT_EQ(settings.CacheRoot, c.cacheHome + "/slidewright");
        EXPECT_EQ(settings.RemoveSlotAtEnd, c.taskCache);
        settings.HostPath = RealHost;
        int slot = 0;
        {
            TztOfficeHostServer server(settings);
            Convert(server, deck, Temp.Path() + "/out.pptx", 24);
            // The slot number is read while the server exists; the files are examined after the
            // closing brace, when its destructor has done the removal.
            slot = server.ProfileSlot();
        }
        const std::string profile = settings.CacheRoot + "/office-profile-" + std::to_string(slot);
        for (const std::string& part : {profile, profile + ".log", profile + ".lock"})
            EXPECT_EQ(fs::exists(part), !c.taskCache) << part;
        // Called in both cases: it must take away the whole cache home of the task, not just the
        // slot's files, and must leave the one in the home alone.
        RemoveTaskCache();
        EXPECT_EQ(fs::exists(c.cacheHome), !c.taskCache);
    }
    oldCache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    oldTmp ? setenv("TMPDIR", savedTmp.c_str(), 1) : unsetenv("TMPDIR");
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    fs::remove_all(home, ignored);
}

TEST_F(IsolationTest, HostThatEndsInOrderRecordsItsEngineVersionInTheProfile)
{
    // Without the running version as the last one, LibreOffice sets the profile up afresh at
    // every start; some versions never write it under LibreOfficeKit.
    const struct {
        const char* name;
        const char* settings; // of the profile before the host starts; nullptr: a new profile
    } cases[] = {
        {"new", nullptr},
        {"older", R"(<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>6.0</value></prop></item>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TztOfficeHostSettings settings = SuiteSettings();
        settings.CacheRoot = Temp.Path() + "/" + c.name;
        const std::string profile = settings.CacheRoot + "/office-profile-1/user/registrymodifications.xcu";
        if (c.settings) {
            // The cache folder is new, so the server will claim slot 1 and find this older profile
            // already there.
            fs::create_directories(fs::path(profile).parent_path());
            WriteFile(profile, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
                                           "xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n")
                                   + c.settings + "\n</oor:items>\n");
        }
        std::string engine;
        {
            // The inner scope ends the host in order before the file is read. The version is asked
            // for while the server still exists.
            TztOfficeHostServer server(settings);
            server.CreateApplication();
            engine = server.EngineVersion();
        }
        const std::string majorMinor = engine.substr(0, engine.find('.', engine.find('.') + 1));
        std::ifstream in(profile);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = "oor:name=\"ooSetupLastVersion\"";
        EXPECT_NE(text.find(name + " oor:op=\"fuse\"><value>" + majorMinor + "</value>"), std::string::npos) << text;
        // First and last occurrence being the same means one entry: the older 6.0 was replaced,
        // not joined by a second value. Were the name missing altogether, the check before this
        // one would fail.
        EXPECT_EQ(text.find(name), text.rfind(name)) << text;
    }
}

// Builds the bytes of one protocol frame as printf escapes for a shell script.
std::string FrameForShell(const std::vector<std::string>& fields)
{
    std::string body;
    // Four bytes, lowest first: a length of 300 becomes 2C 01 00 00.
    auto length = [](size_t n) {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((n >> shift) & 0xFF));
        return bytes;
    };
    for (const auto& field : fields)
        body += length(field.size()) + field;
    // The frame is the length of the body followed by the body, in which each field has its own
    // length in front. The fields "error" and "x" give a body of 4 + 5 + 4 + 1 = 14 bytes and a
    // frame of 18.
    const std::string frame = length(body.size()) + body;
    std::string escaped;
    char octal[8];
    // Read as unsigned char, since a negative char would be widened and printed with far more than
    // three digits.
    for (const unsigned char c : frame) {
        // Each byte is escaped, even printable ones, so a quote or percent sign in a field cannot
        // upset the script's printf. The fixed three digits keep a following digit from being read
        // as part of the escape: "e" is 101, written as \145.
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        escaped += octal;
    }
    return escaped;
}

TEST_F(IsolationTest, OnlyAHostThatFailsOnItsProfileWipesIt)
{
    // The replies differ in what counts: the third field "profile" blames the profile, and without
    // it a failed start must leave the profile as it was.
    const struct {
        const char* name;
        std::vector<std::string> reply;
        bool wiped;
    } cases[] = {
        {"not installed", {"error", "LibreOffice is not installed (no soffice program was found)."}, false},
        {"profile refused", {"error", "LibreOffice could not be loaded from /x.", "profile"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TztOfficeHostSettings settings = SuiteSettings();
        settings.CacheRoot = Temp.Path() + "/" + c.name;
        settings.StartTimeout = std::chrono::seconds(5);
        const std::string profile = settings.CacheRoot + "/office-profile-1";
        fs::create_directories(profile + "/user");
        WriteFile(profile + "/user/registrymodifications.xcu", "<oor:items></oor:items>");
        // A wiped profile may come back as a copy of the template, without this mark.
        const std::string mark = profile + "/user/this-profile";
        WriteFile(mark, "x");
        // The script sends its one frame on descriptor 3, where the server listens for the host's
        // answers, and then ends with a failure.
        settings.HostPath = WriteScript(Temp.Path() + "/" + c.name + ".sh",
                                        "#!/bin/sh\nprintf '" + FrameForShell(c.reply) + "' >&3\nexit 1\n");
        TztOfficeHostServer server(settings);
        EXPECT_EQ(ErrorOf([&] { server.CreateApplication(); }), "The office engine could not start: " + c.reply[1]);
        // The server is still alive here, so a wipe has to happen as part of the failed start, not
        // when the server is destroyed.
        EXPECT_EQ(fs::exists(mark), !c.wiped);
    }
}

TEST(ProfileSlots, ClaimsStayCheapWhenManySlotsAreHeld)
{
    EngineTempDir temp;
    int attempts = 0;
    // Counts the calls and passes them on to the real flock, so the claims are genuine and
    // attempts shows what they cost.
    const TztSlotLocker counting = [&](int fd) {
        ++attempts;
        return flock(fd, LOCK_EX | LOCK_NB);
    };
    constexpr int held = 3000;
    std::vector<std::unique_ptr<TztOfficeHostProfile>> profiles;
    for (int i = 0; i < held; ++i)
        profiles.push_back(std::make_unique<TztOfficeHostProfile>(temp.Path(), counting));
    // One attempt per claim: slots this process already holds are skipped without trying their
    // locks. Starting from slot 1 each time would take 1 + 2 + ... + 3000 = 4,501,500 attempts.
    EXPECT_EQ(attempts, held);
    EXPECT_EQ(profiles.back()->Slot(), held);
    // A released slot is the next one claimed.
    profiles[10].reset();
    TztOfficeHostProfile again(temp.Path(), counting);
    EXPECT_EQ(again.Slot(), 11);
    EXPECT_EQ(attempts, held + 1);
}

TEST(ProfileSlots, LockThatFailsForAnotherReasonIsReportedNotRetried)
{
    EngineTempDir temp;
    int attempts = 0;
    // ENOLCK is not the error of a lock held by someone else, so trying the next slot would not
    // help.
    const TztSlotLocker unsupported = [&](int) {
        ++attempts;
        errno = ENOLCK;
        return -1;
    };
    const std::string error = ErrorOf([&] { TztOfficeHostProfile profile(temp.Path(), unsupported); });
    EXPECT_EQ(error, "The office engine cannot lock its profile slot " + temp.Path() + "/office-profile-1.lock: "
                         + std::strerror(ENOLCK) + ".");
    // A single attempt shows that the claim stopped at slot 1 and neither repeated the call nor
    // went on to other slots.
    EXPECT_EQ(attempts, 1);
}

} // namespace
