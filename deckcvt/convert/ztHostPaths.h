#pragma once
// The folders of this machine's office host: its profiles, the temporary folder and
// LibreOffice's program folder. A converted file must never link into them: what is there
// belongs to the host (or to another job), not to the presentation.
#include <string>
#include <vector>

// The host's folders, each ending with "/".
std::vector<std::string> HostFolders();
// The local path a link names: a "file:" URL decoded, or a path as it is; empty for links of
// other kinds (web addresses, relative names).
std::string LinkedLocalPath(const std::string& Link);
// The link names a file inside one of Folders.
bool LinksIntoHost(const std::string& Link, const std::vector<std::string>& Folders = HostFolders());
// The first link of a written Open XML presentation that points into the host's folders; empty
// when there is none.
std::string FirstHostLink(const std::string& File);
