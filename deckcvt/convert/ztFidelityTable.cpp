/*
 * Counting happens once, in the constructor: it lists the presentations of the source folder,
 * looks for the conversion of each in every output folder, and stores in rows_ either the counts
 * or the reason they are missing. The other methods only read those rows. FileTable and Summary
 * print them, ExpectedText writes the baseline, and Check reads such a baseline back and compares
 * it with the rows. Output i of a row belongs to output folder i, while its error sits at i + 1
 * because slot 0 is the source's. Only the first output folder goes into the baseline and is
 * checked against it.
 */
#include "deckcvt/convert/ztFidelityTable.h"

#include "deckcvt/base/ztFileUtils.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

bool IsPresentation(const std::string& Name)
{
    const std::string ext = ExtractFileExt(Name);
    return SameText(ext, ".ppt") || SameText(ext, ".pptx") || SameText(ext, ".pptm");
}

// The conversion of Name in Dir, or empty when there is none.
std::string OutputOf(const std::string& Dir, const std::string& Name)
{
    const std::vector<std::string> exts = SameText(ExtractFileExt(Name), ".ppt") ? std::vector<std::string>{".pptx", ".pptm"}
                                                                                   : std::vector<std::string>{".ppt"};
    // The order decides when a folder holds both: NAME.pptx is taken before NAME.pptm.
    for (const std::string& ext : exts) {
        const fs::path path = fs::path(Dir) / ChangeFileExt(Name, ext);
        if (fs::is_regular_file(path))
            return path.string();
    }
    return {};
}

// A missing count prints as "-", so that it cannot be mistaken for a count of 0.
std::string Cell(const std::optional<TztFidelityCounts>& Counts, TztFeature Feature)
{
    return Counts ? std::to_string((*Counts)[Feature]) : "-";
}

} // namespace

TztFidelityTable::TztFidelityTable(const std::string& SourceDir, const std::vector<std::string>& OutputDirs)
    : outputCount_(OutputDirs.size())
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SourceDir))
        if (entry.is_regular_file() && IsPresentation(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting keeps the tables and the expected text
    // the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        TztRow row;
        row.Name = name;
        // With two output folders this makes three slots: the source's, then one for each folder.
        row.Errors.assign(OutputDirs.size() + 1, std::string());
        try {
            // A source that cannot be counted does not end the run: Source stays empty, the reason
            // goes into slot 0, and its conversions are still counted below.
            row.Source = CountPresentation((fs::path(SourceDir) / name).string());
        } catch (const std::exception& error) {
            row.Errors[0] = error.what();
        }
        for (size_t i = 0; i < OutputDirs.size(); ++i) {
            const std::string output = OutputOf(OutputDirs[i], name);
            // The empty entry is added before anything can fail, so Outputs has one element per
            // folder even after the continue or an exception. Summary indexes it by folder number
            // and relies on that.
            row.Outputs.emplace_back();
            if (output.empty()) {
                row.Errors[i + 1] = "no conversion in " + OutputDirs[i];
                continue;
            }
            try {
                row.Outputs.back() = CountPresentation(output);
            } catch (const std::exception& error) {
                row.Errors[i + 1] = error.what();
            }
        }
        rows_.push_back(std::move(row));
    }
}

std::string TztFidelityTable::CountsLine(const std::string& Name, const TztFidelityCounts& Counts)
{
    std::string line = Name;
    for (int f = 0; f < FeatureCount; ++f)
        line += " " + std::string(FeatureName(static_cast<TztFeature>(f))) + "=" + std::to_string(Counts[f]);
    return line;
}

std::string TztFidelityTable::FileTable() const
{
    std::ostringstream out;
    out << "file";
    for (int f = 0; f < FeatureCount; ++f)
        out << "\t" << FeatureName(static_cast<TztFeature>(f));
    out << "\n";
    for (const TztRow& row : rows_) {
        out << row.Name;
        for (int f = 0; f < FeatureCount; ++f) {
            // A source with 5 notes whose two conversions hold 5 and 3 gives "5/5/3"; if the
            // source could not be read, the cell is "-/5/3".
            out << "\t" << Cell(row.Source, static_cast<TztFeature>(f));
            for (const auto& output : row.Outputs)
                out << "/" << Cell(output, static_cast<TztFeature>(f));
        }
        out << "\n";
        for (const std::string& error : row.Errors)
            if (!error.empty())
                out << "  " << error << "\n";
    }
    return out.str();
}

std::string TztFidelityTable::Summary() const
{
    std::ostringstream out;
    out << "| feature | files having it | files keeping it all";
    // The first folder opens the bracket and later ones add to it: two folders give " (ours /
    // other)", and none leaves the brackets out altogether.
    for (size_t i = 0; i < outputCount_; ++i)
        out << (i == 0 ? " (ours" : " / other");
    out << (outputCount_ ? ")" : "") << " | total in sources | total kept";
    for (size_t i = 0; i < outputCount_; ++i)
        out << (i == 0 ? " (ours" : " / other");
    out << (outputCount_ ? ")" : "") << " |\n|---|---|---|---|---|\n";
    for (int f = 0; f < FeatureCount; ++f) {
        int having = 0, total = 0;
        std::vector<int> keeping(outputCount_, 0), kept(outputCount_, 0);
        for (const TztRow& row : rows_) {
            // Files whose source lacks the feature are left out, so something that appears only in
            // a conversion adds nothing to the kept totals.
            if (!row.Source || (*row.Source)[f] == 0)
                continue;
            ++having;
            total += (*row.Source)[f];
            for (size_t i = 0; i < outputCount_; ++i) {
                // A missing conversion keeps nothing, but its source has already been added to
                // having and total, so it lowers the result rather than dropping out of it.
                if (!row.Outputs[i])
                    continue;
                keeping[i] += (*row.Outputs[i])[f] >= (*row.Source)[f] ? 1 : 0;
                // Capping at the source's count stops a surplus in one file from hiding a loss in
                // another. With 4 in the source, an output of 6 counts as keeping it all and adds
                // 4; an output of 3 does not and adds 3.
                kept[i] += std::min((*row.Outputs[i])[f], (*row.Source)[f]);
            }
        }
        const auto join = [](const std::vector<int>& values) {
            std::string text;
            for (const int value : values)
                text += (text.empty() ? "" : " / ") + std::to_string(value);
            return text;
        };
        out << "| " << FeatureName(static_cast<TztFeature>(f)) << " | " << having << " | " << join(keeping) << " | "
            << total << " | " << join(kept) << " |\n";
    }
    int failed = 0;
    // A file adds at most 1 here, however many of its conversions are missing or could not be
    // counted.
    for (const TztRow& row : rows_)
        failed += std::count_if(row.Outputs.begin(), row.Outputs.end(), [](const auto& o) { return !o; }) ? 1 : 0;
    out << "\n" << rows_.size() << " files; " << failed << " without every conversion.\n";
    return out.str();
}

std::string TztFidelityTable::ExpectedText() const
{
    std::ostringstream out;
    out << "# file feature source output: a source count must stay as it is, an output count must not fall\n";
    for (const TztRow& row : rows_) {
        if (!row.Source)
            continue;
        for (int f = 0; f < FeatureCount; ++f) {
            // A missing first conversion is written as 0, which sets no lower limit for the output
            // in a later check.
            const int output = !row.Outputs.empty() && row.Outputs[0] ? (*row.Outputs[0])[f] : 0;
            // Pairs that are 0 on both sides are not written; Check reads an absent pair as 0 and
            // 0, so nothing is lost.
            if ((*row.Source)[f] != 0 || output != 0)
                out << row.Name << " " << FeatureName(static_cast<TztFeature>(f)) << " " << (*row.Source)[f] << " "
                    << output << "\n";
        }
    }
    return out.str();
}

std::vector<std::string> TztFidelityTable::Check(const std::string& Expected) const
{
    std::ifstream in(Expected);
    if (!in)
        throw std::runtime_error("Cannot read the expected counts \"" + Expected + "\".");
    // The key is the file name and feature number, the value the expected source and output
    // counts. If a pair is listed twice, the later line wins.
    std::map<std::pair<std::string, int>, std::pair<int, int>> expected;
    // True while a listed file has not been met among the rows; what is still true after the loop
    // has no source in the folder.
    std::map<std::string, bool> files;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, feature;
        int source = 0, output = 0;
        if (!(fields >> name >> feature >> source >> output) || FeatureByName(feature) == FeatureCount)
            throw std::runtime_error("The expected counts \"" + Expected + "\" have a line that cannot be read: " + line);
        expected[{name, FeatureByName(feature)}] = {source, output};
        files[name] = true;
    }
    std::vector<std::string> faults;
    for (const TztRow& row : rows_) {
        // A source that the expected counts do not name is not judged, so a new presentation can
        // join the folder before the baseline is renewed.
        if (!files.count(row.Name))
            continue;
        files[row.Name] = false;
        // Without both counts there is nothing to compare, so the stored reason becomes the file's
        // single fault; the source's reason goes first.
        if (!row.Source || row.Outputs.empty() || !row.Outputs[0]) {
            faults.push_back(row.Name + ": " + (row.Source ? row.Errors[1] : row.Errors[0]));
            continue;
        }
        for (int f = 0; f < FeatureCount; ++f) {
            const auto it = expected.find({row.Name, f});
            // An unlisted pair is expected to be 0 in the source, so a feature that newly shows up
            // there is reported too.
            const auto [source, output] = it == expected.end() ? std::pair<int, int>{0, 0} : it->second;
            const char* feature = FeatureName(static_cast<TztFeature>(f));
            if ((*row.Source)[f] != source)
                faults.push_back(row.Name + ": the source has " + std::to_string((*row.Source)[f]) + " " + feature +
                                 ", expected " + std::to_string(source));
            // The source must match exactly, but the output may rise. With "4 3" expected, an
            // output of 3 or 4 passes and 2 is a fault.
            if ((*row.Outputs[0])[f] < output)
                faults.push_back(row.Name + ": the conversion keeps " + std::to_string((*row.Outputs[0])[f]) + " " +
                                 feature + " of " + std::to_string((*row.Source)[f]) + ", before " +
                                 std::to_string(output));
        }
    }
    for (const auto& [name, missing] : files)
        if (missing)
            faults.push_back(name + ": no such source");
    return faults;
}
