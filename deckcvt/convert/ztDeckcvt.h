#pragma once
// The product's converter: Open XML presentations become ".ppt" files, anything else becomes
// ".pptx" (".pptm" with MacroEnabled); the external tools take over when the office engine
// cannot do it. Also the product profile step of start-up.
#include "deckcvt/convert/ztPowerPointOle.h"

#include "deckcvt/convert/ztTargetFile.h"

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
    // Saves with the engine, edits the written file after the save (see TztAfterSave), checks it
    // and puts it in place; returns the sentences about what could not be kept.
    std::vector<std::string> ConvertWithEngine(const std::string& Source, TztTargetFile& File, int32_t Format);
    // Opens the written file Written and compares its slide count with the open source's; throws
    // std::runtime_error naming both counts when they differ.
    void VerifySlideCount(const std::string& Written);
    void ConvertWithTools(TztBatch& Batch, const std::string& Source, const std::string& Target, int32_t Format,
                          const std::string& FirstError);
};

// Fills every product field of the profile in Project and switches on SkipOwnerFiles. The
// caller parses the command line afterwards.
void DeckcvtProfileStep();
