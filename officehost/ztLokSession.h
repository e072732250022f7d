#pragma once
// LibreOffice loaded in this process through LibreOfficeKit, with the presentations it holds
// open. Every failure is a sentence for the user (EOfficeFailure).
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace lok {
class Office;
class Document;
}

class EOfficeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TztLokSession {
public:
    // Loads LibreOffice from ProgramDir with the user profile in ProfileDir (created when
    // missing).
    TztLokSession(const std::string& ProgramDir, const std::string& ProfileDir);
    ~TztLokSession();

    // The installation's "program" folder: $DECKCVT_LO_PROGRAM, else the Debian location,
    // else the folder `soffice` on PATH resolves to. Empty when none is found.
    static std::string FindProgramDir();

    // LibreOffice's own version, for example "7.4.7.2".
    std::string EngineVersion() const;

    // Opens a presentation; returns its handle. Fails on anything that is not a presentation.
    int Open(const std::string& Path);
    void SaveAs(int Handle, const std::string& Path, int Format);
    // The number of slides of an open presentation.
    int SlideCount(int Handle);
    void Close(int Handle);

private:
    static void OnOfficeEvent(int Type, const char* Payload, void* Data);
    std::string TakeError();
    lok::Document& Find(int Handle);

    std::string ProfileDir;
    std::unique_ptr<lok::Office> Office;
    std::map<int, std::unique_ptr<lok::Document>> Documents;
    int NextHandle = 1;
    // Set when LibreOffice asked for a password while the current document was loading.
    bool PasswordRequested = false;
};
