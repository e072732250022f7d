// Fetching a source given as a web address: the name its target is made from, the download's
// limits, and the password that stays out of every text.
#include "convert_fixture.h"

#include "deckcvt/convert/ztWebSource.h"
#include "fixtures/presentation_files.h"
#include "fixtures/web_server.h"

#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// The message the fetch fails with; empty when it succeeds.
std::string FetchFailure(const std::string& address, const std::string& folder, const TztFetchLimits& limits)
{
    try {
        const TztWebSource source(address, folder, limits);
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::string();
}

TEST(WebSourceName, TheAddressPathGivesTheNameAndAHashKeepsAddressesApart)
{
    const struct {
        std::string address, ext, stem; // the name is stem + "-" + 8 hex digits + ext
    } cases[] = {
        {"http://host/a/b.ppt", ".pptx", "__host_a_b"},
        {"https://host:8080/deck.PPTX?download=1", ".ppt", "__host_8080_deck"},
        {"http://user:pw@host/get?id=5#top", ".pptx", "__host_get"},
        {"HTTP://host/", ".ppt", "__host_"},
        {"http://host/notes.txt", ".ppt", "__host_notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string name = WebSourceName(c.address, c.ext);
        EXPECT_TRUE(std::regex_match(name, std::regex(std::regex_replace(c.stem, std::regex("[.]"), "\\.") +
                                                      "-[0-9a-f]{8}" + std::regex_replace(c.ext, std::regex("[.]"), "\\."))))
            << name;
    }
    std::set<std::string> names;
    for (const char* address : {"http://host/get?id=5", "http://host/get?id=6", "https://host/get?id=5",
                                "http://host/a_b/c.ppt", "http://host/a/b_c.ppt", "http://host:80/x.ppt",
                                "http://host/80/x.ppt", "http://host/deck", "http://host/deck.ppt"})
        names.insert(WebSourceName(address, ".ppt"));
    EXPECT_EQ(names.size(), 9u) << "different addresses, different names";
    // What never reaches the server and who asks do not make another resource.
    EXPECT_EQ(WebSourceName("http://a:secret@host/x.ppt#p2", ".ppt"), WebSourceName("http://host/x.ppt", ".ppt"));
}

class WebSourceTest : public ConvertTest {};

// A download past its size limit stops, with or without the size announced; one that would
// leave its disk with less than the margin stops too, and so does one whose run stops; each
// says why, and leaves no file.
TEST_F(WebSourceTest, LimitsStopTheDownloadWithASentence)
{
    const std::string big(3 << 20, 'x');
    const std::string folder = Root + "out/";
    fs::create_directories(folder);
    TztFetchLimits limits;
    limits.MaxBytes = 1 << 20;
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        TztTestWebServer server("200 OK", big, withLength);
        EXPECT_EQ(FetchFailure(server.Address("/big.ppt"), folder, limits),
                  "Cannot fetch \"" + server.Address("/big.ppt") +
                      "\": it is larger than the download limit of 1 MB (DownloadLimit).");
    }
    TztTestWebServer server("200 OK", WrittenPresentation(1, "small"));
    TztFetchLimits noRoom;
    noRoom.FreeMargin = fs::space(folder).available + (1ull << 30);
    EXPECT_EQ(FetchFailure(server.Address("/small.ppt"), folder, noRoom),
              "Cannot fetch \"" + server.Address("/small.ppt") + "\": the disk of the folder \"" + folder +
                  "\" has less than " + std::to_string(noRoom.FreeMargin >> 20) + " MB free.");
    EXPECT_EQ(FetchFailure(server.Address("/small.ppt"), folder, TztFetchLimits()), "");
    TztFetchLimits stopped;
    stopped.Stopping = [] { return true; };
    EXPECT_EQ(FetchFailure(server.Address("/small.ppt"), folder, stopped),
              "Cannot fetch \"" + server.Address("/small.ppt") + "\": the run was stopped.");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Only http and https are fetched; an address that cannot be reached says so, without the
// password it holds.
TEST_F(WebSourceTest, FailuresShowTheAddressWithoutItsPassword)
{
    fs::create_directories(Root + "out");
    int closedPort;
    {
        TztTestWebServer gone("200 OK", "");
        closedPort = gone.Port();
    }
    const std::string address = "http://me:s3cret@127.0.0.1:" + std::to_string(closedPort) + "/a.ppt";
    EXPECT_EQ(FetchFailure(address, Root + "out/", TztFetchLimits()),
              "Cannot fetch \"http://127.0.0.1:" + std::to_string(closedPort) +
                  "/a.ppt\": the web server cannot be reached.");
    TztTestWebServer redirect("302 Found\r\nLocation: file:///etc/passwd", "");
    EXPECT_EQ(FetchFailure(redirect.Address("/a.ppt"), Root + "out/", TztFetchLimits()),
              "Cannot fetch \"" + redirect.Address("/a.ppt") + "\": it leads to an address that is neither http nor https.");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

} // namespace
