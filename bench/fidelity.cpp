// The fidelity comparison: what each source presentation holds beside what its conversions kept.
//
//   fidelity FILE...                      the counts of each file
//   fidelity SOURCES OURS [OTHER]         for every presentation in the folder SOURCES, its counts
//                                         beside those of its conversion in OURS (and in OTHER, for
//                                         example soffice's output folder), then a summary table
//   fidelity --expected SOURCES OURS      writes the expected counts of this comparison
//   fidelity --check EXPECTED SOURCES OURS
//                                         fails (exit 1) when a count in SOURCES differs from the one
//                                         EXPECTED lists, or a count in OURS is below it
#include "deckcvt/convert/ztFidelityTable.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    try {
        if (argc >= 2 && std::string(argv[1]) == "--check") {
            if (argc != 5) {
                std::fprintf(stderr, "usage: fidelity --check EXPECTED SOURCES OURS\n");
                return 2;
            }
            const TztFidelityTable table(argv[3], {argv[4]});
            const std::vector<std::string> faults = table.Check(argv[2]);
            for (const std::string& fault : faults)
                std::printf("%s\n", fault.c_str());
            std::printf("%zu files checked, %zu faults\n", table.Rows().size(), faults.size());
            return faults.empty() ? 0 : 1;
        }
        if (argc == 4 && std::string(argv[1]) == "--expected") {
            std::fputs(TztFidelityTable(argv[2], {argv[3]}).ExpectedText().c_str(), stdout);
            return 0;
        }
        if (argc >= 3 && std::filesystem::is_directory(argv[1])) {
            std::vector<std::string> outputs(argv + 2, argv + argc);
            const TztFidelityTable table(argv[1], outputs);
            std::fputs(table.FileTable().c_str(), stdout);
            std::fputs("\n", stdout);
            std::fputs(table.Summary().c_str(), stdout);
            return 0;
        }
        if (argc < 2) {
            std::fprintf(stderr, "usage: fidelity FILE... | fidelity SOURCES OURS [OTHER] | "
                                 "fidelity --expected SOURCES OURS | fidelity --check EXPECTED SOURCES OURS\n");
            return 2;
        }
        int status = 0;
        for (int i = 1; i < argc; ++i) {
            try {
                std::printf("%s\n", TztFidelityTable::CountsLine(argv[i], CountPresentation(argv[i])).c_str());
            } catch (const std::exception& error) {
                std::printf("%s %s\n", argv[i], error.what());
                status = 1;
            }
        }
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fidelity: %s\n", error.what());
        return 2;
    }
}
