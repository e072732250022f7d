/*
 * Finds links in a converted package that lead into the office host's own folders. FirstHostLink
 * passes the external relationship targets to LinksIntoHost, which gets a local path from
 * LinkedLocalPath and tests whether it begins with one of the HostFolders. Both sides go through
 * Folder first, so symbolic links are resolved alike and the closing "/" keeps the prefix test to
 * whole folder names.
 */
#include "deckcvt/convert/ztHostPaths.h"

#include "deckcvt/convert/ztOpenXmlParts.h"
#include "platform/ztOfficeHost.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string Folder(std::string Path)
{
    // An empty path must stay empty: with a "/" added it would be the root, and every absolute
    // path would lie in it.
    if (Path.empty())
        return Path;
    std::error_code error;
    // The weak form also accepts paths whose end does not exist; on an error the path is used as
    // given.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(Path, error);
    if (!error)
        Path = canonical.string();
    // "/tmp" becomes "/tmp/", so "/tmpfiles/a" does not count as lying inside it.
    return Path.back() == '/' ? Path : Path + "/";
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> HostFolders()
{
    std::vector<std::string> folders;
    folders.push_back(Folder(TztOfficeHostSettings::FromEnvironment().CacheRoot));
    const char* temp = std::getenv("TMPDIR");
    // A variable that is set but empty counts as unset.
    folders.push_back(Folder(temp && *temp ? temp : "/tmp"));
    const char* program = std::getenv("DECKCVT_LO_PROGRAM");
    folders.push_back(Folder(program && *program ? std::filesystem::path(program).parent_path().string()
                                                 : "/usr/lib/libreoffice"));
    return folders;
}

std::string LinkedLocalPath(const std::string& Link)
{
    std::string path;
    if (Link.rfind("file:", 0) == 0) {
        std::string rest = Link.substr(5);
        if (rest.rfind("//", 0) == 0) {
            // The search starts after the two slashes: "//host/a" gives "/a", "///a" gives "/a" as
            // well, and "//host" has no path and gives an empty one.
            const size_t slash = rest.find('/', 2);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash); // drops the host name
        }
        for (size_t i = 0; i < rest.size(); ++i) {
            // Needs two hex digits after the sign: "%20" becomes 2 * 16 + 0 = 32, a space, while
            // "%zz" or a "%" at the end is kept as written.
            if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
                path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
                i += 2;
            } else {
                path += rest[i];
            }
        }
    } else if (!Link.empty() && Link.front() == '/') {
        path = Link;
    }
    return path;
}

bool LinksIntoHost(const std::string& Link, const std::vector<std::string>& Folders)
{
    const std::string path = LinkedLocalPath(Link);
    if (path.empty())
        return false;
    std::string normal = Folder(path);
    // An empty folder is skipped because an empty prefix matches every path.
    for (const std::string& folder : Folders)
        if (!folder.empty() && normal.rfind(folder, 0) == 0)
            return true;
    return false;
}

std::string FirstHostLink(const std::string& File)
{
    const TztZipPackage package(File);
    if (!package.Valid())
        throw std::runtime_error("it is not a complete ZIP package");
    const std::vector<std::string> folders = HostFolders();
    const std::string suffix = ".rels";
    for (const std::string& part : package.Parts()) {
        if (part.size() < suffix.size() || part.compare(part.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto xml = OpenXml::ReadXml(package, part);
        for (const pugi::xml_node rel : xml.document_element().children("Relationship")) {
            const std::string target = rel.attribute("Target").value();
            // Internal targets name parts of the package and can begin with "/" as well, so
            // without the mode test they would be taken for local paths.
            if (std::string(rel.attribute("TargetMode").value()) == "External" && LinksIntoHost(target, folders))
                return target;
        }
    }
    return {};
}
