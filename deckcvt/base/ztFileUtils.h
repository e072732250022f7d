#pragma once
// File and process operations shared by several parts of the program.
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Whether Path names an existing folder (a link to one included); false for the empty path.
bool IsFolder(const std::string& Path);

// The folder part of a path: everything up to and including its last "/"; empty when none.
std::string ExtractFilePath(const std::string& path);
// The file-name part: everything after the last "/".
std::string ExtractFileName(const std::string& path);
// The extension of the file-name part, from its last "." on; empty when it has none.
std::string ExtractFileExt(const std::string& path);
// The path with the extension of its file-name part replaced by ext, or ext appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The folder beside Target that holds the media its presentation links to ("talk_media/" for
// "talk.ppt"), relative to Target's folder and ending with "/".
std::string MediaFolderOf(const std::string& Target);

// Temporary files of this program are hidden and begin with ".~<product id>-"; a search never
// takes them for sources.
bool IsTemporaryName(const std::string& name);
// Creates a new, empty temporary file beside Path with the permission bits Mode (the umask
// applies) and returns its name; the descriptor is closed. The name carries this process's id
// and the machine's, so a later run can tell a killed run's leftovers. Throws std::runtime_error naming
// the folder, Path and the system's reason when the folder takes no new file.
std::string CreateTemporaryBeside(const std::string& Path, mode_t Mode);
// Removes the temporary files in Folder (ending with "/", or empty for the current folder)
// whose writer was a process of this machine that has ended, as a killed run leaves them.
void RemoveStaleTemporaries(const std::string& Folder);
// Gives the open file fd the owner and group of Like where the process may set them, and
// Like's permission bits.
void TakeOwnerAndMode(int fd, const struct stat& Like);
// The process's file-creation mask, read without changing it.
mode_t ProcessUmask();

class TztFileUtils {
public:
    // Packed DOS date and time of the first file or folder matching Path; -1 when none or not packable.
    static int32_t GetFileDosTime(const std::string& Path, bool CreationTime, bool AsUtc);
    // The whole file as bytes; throws std::runtime_error with a readable message.
    static std::string ReadFileText(const std::string& FileName);
    // Writes bytes, creating missing folders; throws std::runtime_error with a readable message.
    static void WriteFileText(const std::string& FileName, const std::string& Data, bool Append);
    // Writes bytes to a temporary file beside FileName and renames it into place, so the file
    // is either the old one or the whole new one; a link standing at FileName is replaced,
    // never followed. A replaced file keeps its permission bits. Missing folders are created.
    static void ReplaceFileText(const std::string& FileName, const std::string& Data);
    // Copies the access and modification times; throws std::runtime_error when it cannot.
    static void CopyFileTime(const std::string& Source, const std::string& Dest);
};
