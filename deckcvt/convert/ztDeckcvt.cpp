#include "deckcvt/convert/ztDeckcvt.h"

#include "deckcvt/base/ztProject.h"
#include "deckcvt/convert/ztAfterSave.h"
#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/convert/ztQuarantine.h"
#include "deckcvt/convert/ztSlideFooters.h"
#include "deckcvt/convert/ztSoundCarry.h"
#include "deckcvt/convert/ztTargetCheck.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "deckcvt/convert/ztWebSource.h"
#include "platform/ztOfficeHost.h"

#include <algorithm>
#include <optional>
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
    Node.Notes.clear();
    try {
        // A web source is fetched first: its bytes tell its format, and so the target's name.
        std::optional<TztWebSource> web;
        if (!Node.Address.empty())
            web.emplace(Node.Address, Batch.TargetDir(), FetchLimits());
        const std::string Target = MakeTargetName(Batch, Node, web ? web->Name() : std::string());
        if (Target.empty())
            return;
        OpenSource(Node, Target);
        const int32_t format = SaveFormat(Target);
        // Made before the engine is approached, so a folder that takes no file fails the job here.
        TztTargetFile file(Target);
        const TztJobSource source{web ? web->Path() : Node.FileName, Node.FileName};
        try {
            Node.Notes = ConvertWithEngine(source, file, format);
        } catch (const std::exception& firstError) {
            ConvertWithTools(source, file, format, firstError.what());
        }
        ClosePresentation();
        CheckSourceUnchanged(Node); // a file converted from a source that changed is not trusted
        const std::string placed = PlaceTarget(Batch, Node, file);
        if (placed.empty()) {
            Node.Status = 1; // passed over: another program wrote the target meanwhile
            return;
        }
        Node.Message = AfterConvert(Batch, Node, placed);
        Node.Status = 1;
        Batch.AddSuccess();
    } catch (const std::exception& error) {
        Node.Message = error.what();
        Node.Notes.clear();
        Node.Status = 2;
        Batch.AddError(error.what());
    }
    ClosePresentation();
}

TztFetchLimits TztDeckcvt::FetchLimits() const
{
    TztFetchLimits limits;
    limits.Stopping = [this] { return Terminated(); };
    limits.MaxBytes = static_cast<uint64_t>(Batch.Plan()->DownloadLimit) << 20;
    limits.Deadline = TztOfficeHostSettings::FromEnvironment().CallTimeout;
    return limits;
}

std::vector<std::string> TztDeckcvt::ConvertWithEngine(const TztJobSource& Source, TztTargetFile& File, int32_t Format)
{
    if (Quarantine().Holds(Source.Name))
        throw std::runtime_error(TztQuarantine::SkippedText);
    // A file whose conversion stops the host is tried once more on a fresh host; stopping that
    // one too, it is quarantined. One that needs more memory than a host may use is not: a
    // raised limit tries it again.
    for (int attempt = 1;; ++attempt) {
        StartApp();
        if (PptVersion < FirstOpenXmlVersion)
            throw EOleError(std::string());
        try {
            OpenPresentation(Source.Path);
            File.Fill([&](const std::string& temp) { Presentation->SaveAs(temp, Format); },
                      "The presentation was not saved: the office engine wrote no file.");
            break;
        } catch (const EOleOutOfMemory&) {
            ClosePresentation();
            if (attempt == 2)
                throw;
        } catch (const EOleEngineStopped&) {
            ClosePresentation();
            if (attempt == 2) {
                Quarantine().Add(Source.Name);
                throw std::runtime_error(TztQuarantine::SkippedText);
            }
        }
    }
    // What the engine drops is put back after the save (see TztAfterSave); each step returns the
    // sentences of what it could not keep, for the job's row.
    std::vector<std::string> notes = TztAfterSave().Run(Source.Path, File.TempName(), File.Target());
    CheckOutput(Source, File, Format, "The office engine");
    return notes;
}

void TztDeckcvt::CheckOutput(const TztJobSource& Source, TztTargetFile& File, int32_t Format,
                             const std::string& Writer)
{
    CheckWrittenPresentation(File.TempName(), Format, Writer); // a damaged file never replaces the target
    if (Batch.Plan()->Verify)
        VerifySlideCount(Source, File.TempName());
}

void TztDeckcvt::VerifySlideCount(const TztJobSource& Source, const std::string& Written)
{
    // After a tool's conversion the source may not be open yet; a quarantined one is never
    // given to the engine again.
    if (!Presentation) {
        if (Quarantine().Holds(Source.Name))
            throw std::runtime_error("The written file could not be verified: the source stopped the office engine "
                                     "twice.");
        try {
            StartApp();
            OpenPresentation(Source.Path);
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string("The written file could not be verified: ") + error.what());
        }
    }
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

void TztDeckcvt::ConvertWithTools(const TztJobSource& Source, TztTargetFile& File, int32_t Format,
                                  const std::string& FirstError)
{
    ClosePresentation();
    try {
        MocnvConvert(Source.Path, File);
        CheckOutput(Source, File, Format, "The compatibility-pack converter");
        return;
    } catch (const std::exception&) {
        // Without ppt2x its "install .NET" advice would hide why the engine failed.
        if (Format == 1 || !Ppt2xInstalled())
            throw std::runtime_error(FirstError);
    }
    Ppt2xConvert(Source.Path, File);
    CheckOutput(Source, File, Format, "ppt2x");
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
    Project->ProductVersion = DECKCVT_VERSION;
}
