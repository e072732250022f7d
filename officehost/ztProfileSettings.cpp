/*
 * Edits the profile's LibreOffice settings as plain text and clears its gallery folder.
 * ApplyHostSettings and RecordEngineVersion share one path: read the whole file, insert items
 * before the closing tag, and replace the file only when something was lacking. LibreOffice must
 * not be running on the profile meanwhile: the first runs before it loads, the second after the
 * session has ended, because its shutdown writes the same file.
 */
#include "officehost/ztProfileSettings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

struct TztProfileItem {
    const char* Path;
    const char* Setting; // as LibreOffice writes it back, so a present setting is recognised
};

constexpr const char* ProviderData = "/org.openoffice.ucb.Configuration/ContentProviders/Local/SecondaryKeys/Office/ProviderData";

// Presence is judged by the Setting text alone, not the Path, so every Setting here must differ
// from the others; a second item with the same text would be skipped once the first is in the
// file.
const TztProfileItem HostItems[] = {
    {"/org.openoffice.Office.Common/Misc", R"(<prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop>)"},
    {"/org.openoffice.Office.Common/Security/Scripting",
     R"(<prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop>)"},
    {ProviderData, R"(<node oor:name="Provider3" oor:op="remove"/>)"},   // http
    {ProviderData, R"(<node oor:name="Provider4" oor:op="remove"/>)"},   // vnd.sun.star.webdav
    {ProviderData, R"(<node oor:name="Provider4a" oor:op="remove"/>)"},  // webdav
    {ProviderData, R"(<node oor:name="Provider12" oor:op="remove"/>)"},  // https
    {ProviderData, R"(<node oor:name="Provider12a" oor:op="remove"/>)"}, // vnd.sun.star.webdavs
    {ProviderData, R"(<node oor:name="Provider12b" oor:op="remove"/>)"}, // webdavs
    {ProviderData, R"(<node oor:name="Provider6" oor:op="remove"/>)"},   // ftp
    {ProviderData, R"(<node oor:name="Provider43" oor:op="remove"/>)"},  // CMIS
};

constexpr const char* EmptySettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "</oor:items>\n";

// The profile's settings file; empty when it does not exist.
std::string ReadSettings(const std::string& Path)
{
    std::ifstream in(Path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the settings file as a whole, so an end at any moment leaves the old or the new one.
void WriteSettings(const std::string& Path, const std::string& Text)
{
    // The new text is written beside the target, so the rename stays within one file system and
    // replaces the file in one step.
    const std::string partial = Path + ".new";
    std::ofstream out(partial, std::ios::trunc);
    out << Text;
    // Closing flushes the buffer, so a full disk may show only here. Testing the stream before
    // this could rename a truncated file over the good one.
    out.close();
    if (out)
        std::rename(partial.c_str(), Path.c_str());
    else
        std::remove(partial.c_str());
}

std::string SettingsPath(const std::string& ProfileDir)
{
    return ProfileDir + "/user/registrymodifications.xcu";
}

} // namespace

void ApplyHostSettings(const std::string& ProfileDir)
{
    const std::string settings = SettingsPath(ProfileDir);
    std::string text = ReadSettings(settings);
    auto end = text.rfind("</oor:items>");
    // A missing, empty or cut-off file has no closing tag and is started again from the empty
    // skeleton, dropping what it held. Each mkdir makes one level and its failure on an existing
    // folder is ignored, so the parent of ProfileDir must already exist.
    if (end == std::string::npos) {
        mkdir(ProfileDir.c_str(), 0700);
        mkdir((ProfileDir + "/user").c_str(), 0700);
        text = EmptySettings;
        end = text.rfind("</oor:items>");
    }
    std::string missing;
    for (const auto& item : HostItems)
        if (text.find(item.Setting) == std::string::npos)
            missing += std::string("<item oor:path=\"") + item.Path + "\">" + item.Setting + "</item>\n";
    // A profile that already has every setting is left untouched, so repeated starts neither
    // rewrite the file nor add duplicates.
    if (missing.empty())
        return;
    text.insert(end, missing);
    WriteSettings(settings, text);
}

void RecordEngineVersion(const std::string& ProfileDir, const std::string& EngineVersion)
{
    // LibreOffice keeps its version as "major.minor".
    const auto major = EngineVersion.find('.');
    const auto minor = major == std::string::npos ? major : EngineVersion.find('.', major + 1);
    const std::string version = EngineVersion.substr(0, minor);
    const std::string settings = SettingsPath(ProfileDir);
    std::string text = ReadSettings(settings);
    const std::string name = "oor:name=\"ooSetupLastVersion\"";
    const std::string setting = "<prop " + name + " oor:op=\"fuse\"><value>" + version + "</value></prop>";
    // Nothing is written for a version without a dot (an empty one included), for a file without
    // the closing tag, or when this very version is already recorded.
    if (major == std::string::npos || text.rfind("</oor:items>") == std::string::npos
        || text.find(setting) != std::string::npos)
        return;
    // LibreOffice writes one item a line: drop the line of another version.
    if (const auto other = text.find(name); other != std::string::npos) {
        // When the item is on the first line, rfind gives npos and adding 1 wraps to 0, the start
        // of the text.
        const auto from = text.rfind('\n', other) + 1;
        text.erase(from, text.find('\n', other) + 1 - from);
    }
    // The closing tag is looked up again because the erase above may have moved it.
    text.insert(text.rfind("</oor:items>"), "<item oor:path=\"/org.openoffice.Setup/Product\">" + setting + "</item>\n");
    WriteSettings(settings, text);
}

void ForgetDocumentFiles(const std::string& ProfileDir)
{
    std::error_code error;
    // With the error code, a profile that has no gallery folder yet gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileDir + "/user/gallery", error)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".thm" && ext != ".sdv")
            std::filesystem::remove_all(entry.path(), error);
    }
}
