#pragma once
#include <string>
// The LibreOffice settings every host profile carries, written into the profile's user
// settings before LibreOffice reads them at start-up.

// Adds whichever of the host's settings the profile in ProfileDir lacks (creating its settings
// file when missing):
// - no lock files beside the documents: the host only reads its sources;
// - no linked resource a document names is loaded: links from documents count as untrusted,
//   and the network content providers (http, https, WebDAV, FTP, CMIS) are removed, so neither
//   a local file nor a network address a document links to is read.
void ApplyHostSettings(const std::string& ProfileDir);

// Records EngineVersion (for example "7.4.7.2") as the last version that ran on the profile in
// ProfileDir, replacing another one; nothing when the profile has no settings file. Some
// versions of LibreOffice write it only while a document is shown, some never under
// LibreOfficeKit; a profile without it is set up afresh at every start, which costs seconds.
void RecordEngineVersion(const std::string& ProfileDir, const std::string& EngineVersion);
// Removes what documents left in the profile: LibreOffice writes the sounds embedded in a ".ppt"
// into the profile's gallery folder (and lists them in its gallery theme) when it loads one. Only
// the theme's own description files stay, so no job's content outlives the job.
void ForgetDocumentFiles(const std::string& ProfileDir);
