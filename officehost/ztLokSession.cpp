#include "officehost/ztLokSession.h"

#include "platform/ztCompoundFile.h"
#include "officehost/ztProfileSettings.h"

#include "platform/ztOfficeHostProtocol.h"

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LibreOffice's reason for a failed save names its error class ("... Class:Space Code:9 ...").
// The classes a full or failing disk gives are said as a sentence; empty for any other.
std::string SaveFailureSentence(const std::string& Reason)
{
    static const std::pair<const char*, const char*> known[] = {
        {"Class:Space", "there is no space left on the disk of the target folder"},
        {"Class:Write", "the disk of the target folder reported a write error"},
        {"Class:Access", "the target folder does not allow writing the file"},
    };
    for (const auto& [mark, sentence] : known)
        if (Reason.find(mark) != std::string::npos)
            return sentence;
    return {};
}

bool IsDirectory(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of "Key": "value" in LibreOffice's small version JSON.
std::string JsonValue(const std::string& Json, const std::string& Key)
{
    const auto key = Json.find('"' + Key + '"');
    if (key == std::string::npos)
        return {};
    const auto open = Json.find('"', Json.find(':', key) + 1);
    const auto close = open == std::string::npos ? open : Json.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    return Json.substr(open + 1, close - open - 1);
}

std::string Absolute(const std::string& Path)
{
    if (!Path.empty() && Path[0] == '/')
        return Path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return Path;
    return std::string(cwd) + "/" + Path;
}

// LibreOffice says no more than "empty reference" when a load fails, so the reason is read
// from the file itself: its container signature and, in a compound file, the encryption marks
// of both formats. Only the header and the compound file's directory are read.
std::string LoadFailureReason(const std::string& Path, bool PasswordRequested)
{
    if (PasswordRequested)
        return "it is password-protected";
    std::ifstream in(Path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string signature(head, static_cast<size_t>(in.gcount()));
    static const std::string compoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (signature.rfind("PK\x03\x04", 0) == 0)
        return "the file is damaged";
    if (signature != compoundFile)
        return "the file is not a presentation";
    const TztCompoundFile file(Path);
    // Open XML: an encrypted package is a compound file holding an "EncryptedPackage" stream.
    if (file.HasStream("EncryptedPackage"))
        return "it is password-protected (encrypted)";
    // PowerPoint 97-2003: the CurrentUser atom's header token says "encrypted".
    static const std::string currentUserAtom("\x00\x00\xF6\x0F", 4);
    static const std::string encryptedToken("\x14\x00\x00\x00\xDF\xC4\xD1\xF3", 8);
    const std::string user = file.StreamHead("Current User", 16);
    if (user.size() == 16 && user.compare(0, 4, currentUserAtom) == 0 && user.compare(8, 8, encryptedToken) == 0)
        return "it is password-protected (encrypted)";
    return "the file is damaged";
}

const char* FormatName(int Format)
{
    switch (Format) {
    case 1: return "ppt";
    case 24: return "pptx";
    case 25: return "pptm";
    default: return nullptr;
    }
}

} // namespace

TztLokSession::TztLokSession(const std::string& ProgramDir, const std::string& ProfileDir) : ProfileDir(ProfileDir)
{
    ForgetDocumentFiles(ProfileDir); // what a host that ended abruptly left behind
    ApplyHostSettings(ProfileDir);
    Office.reset(lok::lok_cpp_init(ProgramDir.c_str(), OfficeHostFileUrl(ProfileDir).c_str()));
    if (!Office)
        throw EOfficeFailure("LibreOffice could not be loaded from " + ProgramDir + ".");
    // Password requests come to OnOfficeEvent, which declines them at once, so a protected
    // file fails to load instead of waiting for a password nobody will type.
    Office->registerCallback(&TztLokSession::OnOfficeEvent, this);
    Office->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY);
}

void TztLokSession::OnOfficeEvent(int Type, const char* Payload, void* Data)
{
    auto* self = static_cast<TztLokSession*>(Data);
    if (Type == LOK_CALLBACK_DOCUMENT_PASSWORD) {
        self->PasswordRequested = true;
        self->Office->setDocumentPassword(Payload, nullptr);
    } else if (Type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
        // Opening read-only is enough to convert.
        self->Office->setDocumentPassword(Payload, nullptr);
    }
}

TztLokSession::~TztLokSession()
{
    Documents.clear();
}

std::string TztLokSession::FindProgramDir()
{
    if (const char* dir = std::getenv("DECKCVT_LO_PROGRAM"); dir && *dir)
        return dir;
    if (IsDirectory("/usr/lib/libreoffice/program"))
        return "/usr/lib/libreoffice/program";
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/soffice";
        if (access(candidate.c_str(), X_OK) != 0)
            continue;
        char resolved[PATH_MAX];
        if (!realpath(candidate.c_str(), resolved))
            continue;
        std::string dir = resolved;
        return dir.substr(0, dir.rfind('/'));
    }
    return {};
}

std::string TztLokSession::EngineVersion() const
{
    char* info = Office->getVersionInfo();
    if (!info)
        return {};
    const std::string json = info;
    std::free(info);
    return JsonValue(json, "ProductVersion") + JsonValue(json, "ProductExtension");
}

std::string TztLokSession::TakeError()
{
    char* error = Office->getError();
    if (!error)
        return {};
    std::string text = error;
    Office->freeError(error);
    return text;
}

int TztLokSession::Open(const std::string& Path)
{
    const std::string absolute = Absolute(Path);
    struct stat st {};
    if (stat(absolute.c_str(), &st) != 0)
        throw EOfficeFailure("Cannot open the presentation: the file does not exist.");
    if (!S_ISREG(st.st_mode))
        throw EOfficeFailure("Cannot open the presentation: it is not a file.");
    // LibreOffice would open an empty file as a new, empty document.
    if (st.st_size == 0)
        throw EOfficeFailure("Cannot open the presentation: the file is empty.");

    PasswordRequested = false;
    // Batch mode cancels every dialog LibreOffice would show while loading (a damaged package's
    // repair question among them), so such a file fails at once instead of waiting for a person.
    // Password requests still come to OnOfficeEvent.
    std::unique_ptr<lok::Document> document(
        Office->documentLoad(OfficeHostFileUrl(absolute).c_str(), "Language=en-US,Batch=true"));
    if (!document)
        throw EOfficeFailure("Cannot open the presentation: " + LoadFailureReason(absolute, PasswordRequested) + ".");
    if (document->getDocumentType() != LOK_DOCTYPE_PRESENTATION)
        throw EOfficeFailure("Cannot open the presentation: the file is not a presentation.");
    const int handle = NextHandle++;
    Documents[handle] = std::move(document);
    return handle;
}

int TztLokSession::SlideCount(int Handle)
{
    return Find(Handle).getParts();
}

lok::Document& TztLokSession::Find(int Handle)
{
    const auto it = Documents.find(Handle);
    if (it == Documents.end())
        throw EOfficeFailure("The presentation is not open.");
    return *it->second;
}

void TztLokSession::SaveAs(int Handle, const std::string& Path, int Format)
{
    const char* format = FormatName(Format);
    if (!format)
        throw EOfficeFailure("Cannot save the presentation: save format " + std::to_string(Format)
                             + " is not supported.");
    lok::Document& document = Find(Handle);
    if (!document.saveAs(OfficeHostFileUrl(Absolute(Path)).c_str(), format, nullptr)) {
        const std::string reason = TakeError();
        const std::string sentence = SaveFailureSentence(reason);
        if (!sentence.empty())
            throw EOfficeFailure("Cannot save the presentation: " + sentence + ".");
        throw EOfficeFailure("Cannot save the presentation to " + Path
                             + (reason.empty() ? "." : ": LibreOffice reports \"" + reason + "\"."));
    }
}

void TztLokSession::Close(int Handle)
{
    Find(Handle);
    Documents.erase(Handle);
    ForgetDocumentFiles(ProfileDir);
}
