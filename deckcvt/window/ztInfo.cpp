/*
 * Keeps named usage counts in a small Base64 file and builds the web, mail and manual links, the
 * web ones carrying those counts. CreateInfo makes the single Info object, whose constructor loads
 * the store and counts the start; FreeInfo destroys it, which saves the store again. Changes go
 * through AddCount, which updates store_ under lock_ and writes the file at once. OpenLink joins
 * BuildLink, CanOpen and the opener, and the failure and error reports use it too. App must exist
 * before CreateInfo, and Project before a web or support link is built.
 */
#include "deckcvt/window/ztInfo.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztPowerPointOle.h"
#include "deckcvt/window/ztQtText.h"
#include "platform/ztInstallLayout.h"
#include "platform/ztProcess.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

TztInfo* Info = nullptr;

namespace {

// "R=5" gives "R"; an entry without an equals sign is returned whole.
std::string EntryName(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The entry's value read as an integer; 0 when it is not one.
int64_t IntegerValue(const std::string& text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits: "12" gives 12, while "12x", an empty text and an
    // overflowing number give 0.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The manual's path beside the program.
std::string ManualBesideProgram()
{
    return ChangeFileExt(App->ExeName, ".pdf");
}

std::string InstalledManual()
{
    const std::filesystem::path manual = DocumentationDir(App->ExeDir) + "/" + ExtractFileName(ManualBesideProgram());
    // Normalising resolves "." and ".." in the text alone, without asking the file system.
    return manual.lexically_normal().string();
}

// Sets or clears the write permission bits of an existing file (its "read-only attribute").
void SetWritable(const std::string& path, bool writable)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return;
    // Granting adds the owner's bit only, clearing removes all three: 0444 becomes 0644, and 0664
    // becomes 0444.
    const mode_t bits = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    // The mask drops the file type bits that stat also reports in st_mode.
    chmod(path.c_str(), bits & 07777);
}

} // namespace

TztInfo::TztInfo(std::string StoreFile, const std::string& InstallFolder, TztInfoSites Sites, TztLinkOpener Opener)
    : InstallId(TztFileUtils::GetFileDosTime(InstallFolder, true, true)), Sites(std::move(Sites)),
      storeFile_(std::move(StoreFile)), opener_(std::move(Opener))
{
    LoadStore();
    // The count must follow the load, or the loaded entries would replace it. Since it changes
    // "R", it also writes the file at every start.
    AddCount("R", 0, 1);
}

TztInfo::~TztInfo()
{
    SaveStore();
}

std::vector<std::string> TztInfo::Store() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return store_;
}

std::string TztInfo::Value(const std::string& Name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ValueOf(Name);
}

// For "R" and the entry "R=5" it skips two characters and gives "5". A missing name gives an empty
// text, which AddCount reads as 0.
std::string TztInfo::ValueOf(const std::string& Name) const
{
    for (const std::string& entry : store_)
        if (EntryName(entry) == Name)
            return entry.substr(Name.size() + 1);
    return std::string();
}

// A known name is replaced in place, so the order of the entries, and with it the order in
// UsageText, stays stable.
void TztInfo::SetValue(const std::string& Name, const std::string& Value)
{
    for (std::string& entry : store_)
        if (EntryName(entry) == Name) {
            entry = Name + "=" + Value;
            return;
        }
    store_.push_back(Name + "=" + Value);
}

void TztInfo::AddCount(const std::string& Name, int32_t Number, int32_t Delta)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string current = ValueOf(Name);
    // With "R=4", the arguments 0 and 1 give "5", and 12 with any delta gives "12". A missing
    // entry with 0 and 0 becomes "0".
    const std::string text = std::to_string(Number > 0 ? Number : IntegerValue(current) + Delta);
    if (text == current)
        return;
    SetValue(Name, text);
    WriteStore();
}

void TztInfo::LoadStore()
{
    std::lock_guard<std::mutex> guard(lock_);
    store_.clear();
    if (IsFile(storeFile_)) {
        try {
            const std::string raw = TztFileUtils::ReadFileText(storeFile_);
            // One invalid character fails the whole decoding, so a damaged file never yields half
            // a store.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(raw),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                store_ = SplitTextLines(decoded.decoded.toStdString());
        } catch (const std::exception&) {
            // An unreadable store starts the counts again.
        }
    }
    // Set after the load so that it overrides a "v" from the file. It reaches the disk with the
    // next write.
    SetValue("v", "2");
}

bool TztInfo::SaveStore()
{
    std::lock_guard<std::mutex> guard(lock_);
    return WriteStore();
}

bool TztInfo::WriteStore()
{
    const std::string encoded = QByteArray::fromStdString(JoinTextLines(store_)).toBase64().toStdString();
    // The previous write left the file without write permission, so the owner's bit must return
    // before it can be written again.
    SetWritable(storeFile_, true);
    bool written = true;
    try {
        TztFileUtils::WriteFileText(storeFile_, encoded, false);
    } catch (const std::exception&) {
        // An installed program's folder is not the user's to write: counting goes on in memory,
        // and neither a start nor a run is stopped for it.
        written = false;
    }
    // Runs after a failed write as well, so an existing file does not stay writable.
    SetWritable(storeFile_, false);
    return written;
}

std::string TztInfo::UsageText() const
{
    // The mutex is not recursive and this method locks it itself, so neither it nor BuildLink may
    // be called with lock_ held.
    std::lock_guard<std::mutex> guard(lock_);
    std::string usage;
    for (const std::string& entry : store_) {
        const std::string name = EntryName(entry);
        // "R=5" adds "r5". The entry "v" and names longer than one letter stay out of the links.
        if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
            usage += static_cast<char>(name[0] - 'A' + 'a') + entry.substr(2);
    }
    return usage;
}

std::string TztInfo::BuildLink(const std::string& Topic, const std::string& Argument) const
{
    if (Topic == "supports") {
        std::string title = Project->ProductTitle;
        // An ampersand would start a new field in the mail link, so "A & B" becomes "A And B".
        if (const auto amp = title.find('&'); amp != std::string::npos)
            title.replace(amp, 1, "And");
        return "mailto:" + Sites.SupportMail + "?subject=Support required for " + title + " " +
               Project->ProductVersion + " - " + std::to_string(InstallId);
    }
    // Without a manual the link still names the place beside the program; CanOpen is what stops it
    // from being opened.
    if (Topic == "h") {
        const std::string manual = HelpFile();
        return manual.empty() ? ManualBesideProgram() : manual;
    }
    // The topic "download" gives "/en/", the product id and "/download.htm" after the root. An
    // argument alone gives "/net/", and with neither the root stands by itself.
    std::string address = Sites.SiteRoot;
    if (!Topic.empty())
        address += "/en/" + Project->ProductId + "/" + Topic + ".htm";
    else if (!Argument.empty())
        address += "/net/";
    const std::pair<const char*, std::string> pairs[] = {{"a", Argument},
                                                         {"p", Project->ProductId},
                                                         {"v", Project->ProductVersion},
                                                         {"c", UsageText()},
                                                         {"i", std::to_string(InstallId)}};
    std::string query;
    for (const auto& [name, value] : pairs) {
        // A value that is empty once its double quotes are gone drops its whole pair, so no name
        // appears without a value.
        const std::string bare = ReplaceAll(value, "\"", "");
        if (bare.empty())
            continue;
        query += (query.empty() ? "" : "&") + std::string(name) + "=" + bare;
    }
    return address + "?" + query;
}

bool TztInfo::CanOpen(const std::string& Topic) const
{
    if (Topic == "supports")
        return !Sites.SupportMail.empty();
    if (Topic == "h")
        return !HelpFile().empty();
    return !Sites.SiteRoot.empty();
}

bool TztInfo::OpenLink(const std::string& Topic, const std::string& Argument)
{
    const std::string link = BuildLink(Topic, Argument);
    if (!CanOpen(Topic))
        return false;
    opener_(link);
    return true;
}

std::string TztInfo::HelpFile() const
{
    for (const std::string& manual : {ManualBesideProgram(), InstalledManual()})
        if (IsFile(manual))
            return manual;
    return std::string();
}

std::string TztInfo::MissingHelpText() const
{
    return "The manual \"" + ExtractFileName(ManualBesideProgram()) + "\" is not installed: it is neither " +
           ManualBesideProgram() + " nor " + InstalledManual() + ".";
}

void TztInfo::RunStarted()
{
    AddCount("C", 0, 1);
}

void TztInfo::RunFinished(int Count, int32_t Succeeded, int32_t Failed, const std::vector<std::string>& Errors)
{
    AddCount("A", 0, Count);
    AddCount("S", 0, Succeeded);
    AddCount("F", 0, Failed);
    // The argument travels as "a", so this text yields "a=err&e=" and the errors: the ampersand
    // inside it deliberately starts a second field.
    if (Failed > 0)
        OpenLink(std::string(), "err&e=" + ReplaceAll(CommaText(Errors), "?", "%3F"));
}

void TztInfo::AppException(const std::string& Message)
{
    AddCount("E", 0, 1);
    OpenLink(std::string(), "err&e=" + Message);
}

std::string TztInfo::CommaText(const std::vector<std::string>& Entries)
{
    std::string text;
    for (size_t i = 0; i < Entries.size(); ++i) {
        const std::string& entry = Entries[i];
        const bool quoted = std::any_of(entry.begin(), entry.end(), [](char c) {
            // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters,
            // would be negative and count as blanks.
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        // The entries x, a b and c"d become x,"a b","c""d".
        text += (i > 0 ? "," : "") + (quoted ? "\"" + ReplaceAll(entry, "\"", "\"\"") + "\"" : entry);
    }
    return text;
}

void CreateInfo()
{
    std::string folder = App->ExeDir;
    // A trailing slash is cut off, but the root folder "/" stays as it is.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    Info = new TztInfo(App->UserFile(ChangeFileExt(App->ExeName, ".ext"), TztApp::TztUserFolder::State), folder,
                       TztInfoSites{DECKCVT_SITE_ROOT, DECKCVT_SUPPORT_MAIL}, OpenLinkWithDesktop);
    // Set after Info exists, because the callback uses it without a check.
    TztPowerPointOle::AddUsageCount = [](const std::string& name, int32_t number, int32_t delta) {
        Info->AddCount(name, number, delta);
    };
}

void FreeInfo()
{
    // The callback goes first, so that later engine counts do not reach a deleted object.
    TztPowerPointOle::AddUsageCount = nullptr;
    delete Info;
    Info = nullptr;
}

void OpenLinkWithDesktop(const std::string& Link)
{
    // The cast also gives null when no application object exists, so the command line takes this
    // branch.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        OpenWithDesktop(Link);
        return;
    }
    // An absolute path becomes a file URL, which keeps characters such as "#" or "?" in a file
    // name from being parsed as URL parts.
    QDesktopServices::openUrl(!Link.empty() && Link[0] == '/' ? QUrl::fromLocalFile(QtText(Link))
                                                               : QUrl(QString::fromStdString(Link)));
}
