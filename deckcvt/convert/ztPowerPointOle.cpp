/*
 * Opens and closes presentations through one automation server per converter object. The
 * constructor makes the server, OpenPresentation starts an application when none is held, and
 * EndEngine lets go in reverse order: presentation, application, server. Errors in creating or
 * opening reach the caller, while those in preparing, closing and quitting are swallowed.
 */
#include "deckcvt/convert/ztPowerPointOle.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

TztPowerPointOle::TztPowerPointOle(TztBatch& Batch, const TztNodeEvent& Callback, int Count)
    : TztConvertor(Batch, Callback, Count)
{
    try {
        server_ = CreateOleServer(PowerPointClassId);
    } catch (const std::exception& error) {
        serverError_ = error.what();
    }
}

int32_t TztPowerPointOle::ParseVersion(const std::string& Text)
{
    const auto first = Text.find_first_not_of(" \t");
    const auto last = Text.find_last_not_of(" \t");
    double value = 0;
    // Blank text is refused before last is used, since npos + 1 would wrap to 0.
    if (first == std::string::npos)
        throw std::invalid_argument("empty version text");
    const char* end = Text.data() + last + 1;
    // from_chars skips no leading blanks, and stop must reach the trimmed end, so "12.0 beta" is
    // refused instead of read as 12.
    const auto [stop, error] = std::from_chars(Text.data() + first, end, value);
    if (error != std::errc() || stop != end)
        throw std::invalid_argument("version text is not a number: " + Text);
    auto version = static_cast<int32_t>(std::nearbyint(value));
    if (version > 20)
        version /= 10;
    return version;
}

void TztPowerPointOle::StartApp()
{
    if (!server_)
        throw EOleError(serverError_);
    PptApp = server_->CreateApplication();
    try {
        // Read first, so the version is kept even if counting or a window call throws.
        PptVersion = ParseVersion(PptApp->Version());
        if (AddUsageCount)
            AddUsageCount("W", PptVersion, 1);
        PptApp->SetVisible(true);
        PptApp->SetWindowState(2); // minimised
    } catch (const std::exception&) {
        // An application that cannot be prepared is still tried; a version never read stays 0.
    }
}

void TztPowerPointOle::OpenPresentation(const std::string& FileName)
{
    if (!PptApp)
        StartApp();
    Presentation = PptApp->Open(FileName);
}

void TztPowerPointOle::ClosePresentation()
{
    if (Presentation) {
        try {
            Presentation->Close();
        } catch (const std::exception&) {
            // Closing is clean-up; the job's outcome is already decided.
        }
    }
    // Dropped even when Close threw, so no stale presentation is left behind.
    Presentation.reset();
}

void TztPowerPointOle::EndEngine()
{
    ClosePresentation();
    if (PptApp) {
        try {
            PptApp->Quit();
        } catch (const std::exception&) {
            // An application that cannot be asked to quit is ended with its server below.
        }
    }
    PptApp.reset();
    // From here on StartApp throws, as only the constructor makes a server.
    server_.reset();
}
