// The fidelity comparison's counts of the presentations kept in the project, without an office
// engine: every source count in the fidelity.expected files, and every feature a file does not
// list, which must count 0.
#include "deckcvt/convert/ztChartNote.h"
#include "deckcvt/convert/ztFidelity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// The source counts an expected-counts file lists, by file name.
std::map<std::string, TztFidelityCounts> ExpectedSources(const std::string& Path)
{
    std::map<std::string, TztFidelityCounts> counts;
    std::ifstream in(Path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, feature;
        int source = 0;
        fields >> name >> feature >> source;
        counts.try_emplace(name, TztFidelityCounts{})
            .first->second[FeatureByName(feature)] = source;
    }
    return counts;
}

} // namespace

TEST(FidelityCounts, PresentationsOfTheProjectCountAsExpected)
{
    for (const std::string folder : {"corpus/good", "decks"}) {
        const std::filesystem::path dir = std::filesystem::path(ZT_SOURCE_DIR "/tests/fixtures") / folder;
        const std::string expected = (folder == "decks" ? dir : dir.parent_path()).string() + "/fidelity.expected";
        const auto sources = ExpectedSources(expected);
        ASSERT_FALSE(sources.empty()) << expected;
        for (const auto& [name, counts] : sources) {
            SCOPED_TRACE(name);
            const TztFidelityCounts found = CountPresentation((dir / name).string());
            for (int f = 0; f < FeatureCount; ++f)
                EXPECT_EQ(found[f], counts[f]) << FeatureName(static_cast<TztFeature>(f));
        }
    }
}

TEST(FidelityCounts, DamagedFilesAreReportedWithTheirNamesNeverReadPast)
{
    // The damaged, encrypted and fuzzer-made files of the corpus, and text under both extensions.
    const std::filesystem::path temp = std::filesystem::temp_directory_path() / ("fidelity-" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    std::ofstream(temp / "text.ppt") << "not a presentation";
    std::ofstream(temp / "text.pptx") << "not a presentation";
    std::vector<std::filesystem::path> files = {temp / "text.ppt", temp / "text.pptx"};
    for (const auto& entry : std::filesystem::directory_iterator(ZT_SOURCE_DIR "/tests/fixtures/corpus/bad"))
        files.push_back(entry.path());
    int refused = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        try {
            CountPresentation(file.string());
        } catch (const std::runtime_error& error) {
            ++refused;
            EXPECT_EQ(std::string(error.what()).rfind("Cannot count what \"" + file.string() + "\" holds: ", 0), 0u)
                << error.what();
        }
    }
    std::filesystem::remove_all(temp);
    EXPECT_GE(refused, 4); // the two texts and the encrypted files at least
}

TEST(FidelityCounts, ChartsThatBecameOtherObjectsAreSaid)
{
    const std::string good = ZT_SOURCE_DIR "/tests/fixtures/corpus/good/";
    // badzip.ppt holds one OLE object and no chart, as the engine's ".ppt" of a chart does.
    EXPECT_EQ(ChartsNotKept(good + "badzip.ppt", good + "bar-chart.pptx"),
              std::vector<std::string>{"1 chart was kept as a picture of the chart, not as a chart that can be edited."});
    EXPECT_EQ(ChartsNotKept(good + "bar-chart.pptx", good + "pie-chart.pptx"), std::vector<std::string>{});
    EXPECT_EQ(ChartsNotKept(good + "badzip.ppt", good + "SampleShow.pptx"), std::vector<std::string>{});
    EXPECT_EQ(ChartsNotKept(good + "missing.ppt", good + "bar-chart.pptx"), std::vector<std::string>{});
}
