#pragma once
// The fidelity comparison of a folder: every presentation in it counted beside its conversions in
// one or more output folders, printed per file and summed up per feature, and checked against a
// file of expected counts so that a conversion that keeps less than before is caught.
#include "deckcvt/convert/ztFidelity.h"

#include <optional>
#include <string>
#include <vector>

class TztFidelityTable {
public:
    struct TztRow {
        std::string Name; // the source's file name
        std::optional<TztFidelityCounts> Source;
        std::vector<std::optional<TztFidelityCounts>> Outputs; // one per output folder; none when missing
        std::vector<std::string> Errors; // why a count is missing, "" where it is not
    };

    // Counts the ".ppt", ".pptx" and ".pptm" files of SourceDir and their conversions in each of
    // OutputDirs: a ".ppt" becomes NAME.pptx or NAME.pptm there, the others NAME.ppt.
    TztFidelityTable(const std::string& SourceDir, const std::vector<std::string>& OutputDirs);

    const std::vector<TztRow>& Rows() const { return rows_; }
    // One line per file: each feature as source/output/output.
    std::string FileTable() const;
    // A Markdown table: per feature, the files having it, the files whose outputs kept it all, and
    // the totals.
    std::string Summary() const;
    // The expected-counts text of this table's first output ("NAME FEATURE SOURCE OUTPUT" lines).
    std::string ExpectedText() const;
    // The faults against the expected counts in the file Expected: a source count that differs, an
    // output count below what is expected, an output that is missing. Throws std::runtime_error when
    // the file cannot be read.
    std::vector<std::string> Check(const std::string& Expected) const;

    // "NAME feature=count ..." for one file.
    static std::string CountsLine(const std::string& Name, const TztFidelityCounts& Counts);

private:
    std::vector<TztRow> rows_;
    size_t outputCount_ = 0;
};
