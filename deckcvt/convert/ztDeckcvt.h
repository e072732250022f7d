#pragma once
// The product's converter: Open XML presentations become ".ppt" files, anything else becomes
// ".pptx" (".pptm" with MacroEnabled); the external tools take over when the office engine
// cannot do it. Also the product profile step of start-up.
#include "deckcvt/convert/ztPowerPointOle.h"

#include "deckcvt/convert/ztTargetFile.h"
#include "deckcvt/convert/ztWebSource.h"

#include <cstdint>
#include <string>
#include <vector>

class TztDeckcvt : public TztPowerPointOle {
public:
    using TztPowerPointOle::TztPowerPointOle;

    // The save format of a target: 24 for OpenXmlExt, 25 for MacroExt, 1 otherwise.
    static int32_t SaveFormat(const std::string& Target);

protected:
    void Convert(TztBatch& Batch, TztNode& Node) override;

private:
    // The file the engine and the tools read, and the name rows and the quarantine know it by
    // (a web source's fetched file and its shown address; a local file is both).
    struct TztJobSource {
        std::string Path;
        std::string Name;
    };
    // The download limit, the engine's deadline, and a stop of this worker.
    TztFetchLimits FetchLimits() const;
    // Saves with the engine, edits the written file after the save (see TztAfterSave) and checks
    // it; returns the sentences about what could not be kept.
    std::vector<std::string> ConvertWithEngine(const TztJobSource& Source, TztTargetFile& File, int32_t Format);
    // The structure check, then with Verify the slide count; Convert puts the file in place.
    // Throws std::runtime_error naming Writer, or the counts, when the file fails.
    void CheckOutput(const TztJobSource& Source, TztTargetFile& File, int32_t Format, const std::string& Writer);
    // Compares the slide count of the written file Written with the source's (opened for it
    // when a tool converted it); throws std::runtime_error naming both counts when they differ.
    void VerifySlideCount(const TztJobSource& Source, const std::string& Written);
    void ConvertWithTools(const TztJobSource& Source, TztTargetFile& File, int32_t Format,
                          const std::string& FirstError);
};

// Fills every product field of the profile in Project and switches on SkipOwnerFiles. The
// caller parses the command line afterwards.
void DeckcvtProfileStep();
