#include "deckcvt/convert/ztDeckcvt.h"

#include "deckcvt/base/ztProject.h"
#include "deckcvt/convert/ztChartNote.h"
#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/convert/ztQuarantine.h"
#include "deckcvt/convert/ztSlideFooters.h"
#include "deckcvt/convert/ztSoundCarry.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "deckcvt/convert/ztWebSource.h"
#include "platform/ztOfficeHost.h"

#include <stdexcept>

namespace {

// The first version of the application that reads and writes Open XML presentations.
constexpr int32_t FirstOpenXmlVersion = 12;

} // namespace

int32_t TztDeckcvt::SaveFormat(const std::string& Target)
{
    if (HasExtension(Target, Project->OpenXmlExt))
        return 24;
    if (HasExtension(Target, Project->MacroExt))
        return 25;
    return 1;
}

void TztDeckcvt::Convert(TztBatch& Batch, TztNode& Node)
{
    try {
        const std::string Target = MakeTargetName(Batch, Node);
        if (Target.empty())
            return;
        OpenSource(Node, Target);
        const int32_t format = SaveFormat(Target);
        // Made before the engine is approached, so a folder that takes no file fails the job here.
        TztTargetFile file(Target);
        const TztWebSource source(Node.FileName, Target, TztOfficeHostSettings::FromEnvironment().CallTimeout);
        try {
            ConvertWithEngine(source.Path(), file, format);
        } catch (const std::exception& firstError) {
            ConvertWithTools(Batch, source.Path(), Target, format, firstError.what());
        }
        ClosePresentation();
        AfterConvert(Batch, Node, Target);
        Node.Message = Target;
        Node.Status = 1;
        Batch.AddSuccess();
    } catch (const std::exception& error) {
        Node.Message = error.what();
        Node.Status = 2;
        Batch.AddError(error.what());
    }
    ClosePresentation();
}

void TztDeckcvt::ConvertWithEngine(const std::string& Source, TztTargetFile& File, int32_t Format)
{
    if (Quarantine().Holds(Source))
        throw std::runtime_error(TztQuarantine::SkippedText);
    // A file whose conversion stops the host is tried once more on a fresh host; stopping that
    // one too, it is quarantined.
    for (int attempt = 1;; ++attempt) {
        StartApp();
        if (PptVersion < FirstOpenXmlVersion)
            throw EOleError(std::string());
        try {
            OpenPresentation(Source);
            File.Fill([&](const std::string& temp) { Presentation->SaveAs(temp, Format); },
                      "The presentation was not saved: the office engine wrote no file.");
            break;
        } catch (const EOleEngineStopped&) {
            ClosePresentation();
            if (attempt == 2) {
                Quarantine().Add(Source);
                throw std::runtime_error(TztQuarantine::SkippedText);
            }
        }
    }
    // What the engine drops of an Open XML file is put back: sounds it linked to its own folders
    // become parts of the file again (one it no longer has stays a link, which the check below
    // refuses), and a ".ppt"'s footers, numbers and dates go onto the slides.
    // Each step returns the sentences of what it could not keep, for the job's row.
    if (Format != 1) {
        CarryHostMedia(File.TempName(), Source);
        AddSlideFooters(File.TempName(), Source);
    } else {
        ChartsNotKept(File.TempName(), Source);
    }
    CheckWrittenPresentation(File.TempName(), Format); // a damaged file never replaces the target
    if (Project->Verify())
        VerifySlideCount(File.TempName());
    File.Commit();
}

void TztDeckcvt::VerifySlideCount(const std::string& Written)
{
    const int32_t expected = Presentation->SlideCount();
    const std::shared_ptr<TztOlePresentation> written = PptApp->Open(Written);
    const int32_t found = written->SlideCount();
    try {
        written->Close();
    } catch (const std::exception&) {
        // Closing is clean-up; the counts decide.
    }
    if (expected < 0 || found < 0)
        throw std::runtime_error("The written file could not be verified: the office engine does not count slides.");
    if (found != expected)
        throw std::runtime_error("The written file has " + std::to_string(found) + " slides, the source " +
                                 std::to_string(expected) + ".");
}

void TztDeckcvt::ConvertWithTools(TztBatch& Batch, const std::string& Source, const std::string& Target, int32_t Format,
                                  const std::string& FirstError)
{
    try {
        TztNodesLock lock(Batch); // one compatibility-pack run at a time
        MocnvConvert(Source, Target);
    } catch (const std::exception&) {
        // Without ppt2x its "install .NET" advice would hide why the engine failed.
        if (Format == 1 || !Ppt2xInstalled())
            throw std::runtime_error(FirstError);
        Ppt2xConvert(Source, Target);
    }
}

void DeckcvtProfileStep()
{
    Project->ConvertorClass = [](TztBatch& Batch, const TztNodeEvent& Callback, int Count) {
        return std::static_pointer_cast<TztConvertor>(std::make_shared<TztDeckcvt>(Batch, Callback, Count));
    };
    Project->SourceMask = "*.ppt?";
    Project->SourceFilter = "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx";
    Project->TargetExt = ".ppt";
    Project->OpenXmlExt = ".pptx";
    Project->MacroExt = ".pptm";
    Project->ProductId = "deckcvt";
    Project->ProjectExt = ".batch-" + Project->ProductId;
    Project->ProjectFilter = "Slidewright Project|*" + Project->ProjectExt;
    Project->ProductTitle = "Slidewright Converter";
    SkipOwnerFiles = true;
    Project->ProductVersion = "2010.2.515.1416";
}
