#pragma once
// Marks on the files this program wrote as targets, so that a search never takes its own
// results for new sources: a daemon or a repeated run converting in place reaches a steady
// state, also after the program was started again. The mark records the file's inode, size and
// modification time as they were when it was written, and the same of its source, in the user
// extended attribute "user.slidewright.target"; where the file system keeps no user extended
// attributes, as a line of the hidden file ".slidewright-results" in the file's folder. A file
// changed since (another size or time) or copied (another inode) carries no valid mark.
#include <string>

// Marks Path, a target this program has just put in place and finished, as converted from
// Source. Failures are ignored: an unmarked result is only taken for a source by a later search.
void MarkOwnResult(const std::string& Path, const std::string& Source);
// Whether Path (a link is followed) is a file this program wrote and nobody changed since.
bool IsOwnResult(const std::string& Path);
// Whether Path is such a file, converted from Source as Source is now.
bool IsResultOf(const std::string& Path, const std::string& Source);
// Whether Name is the file name of the folder's list of marks.
bool IsResultList(const std::string& Name);

// The folder's list of marks, which stands in for the extended attribute where the file system
// keeps none: Path's mark added to it, and whether it holds a valid mark of Path.
void AddToResultList(const std::string& Path, const std::string& Source);
bool ResultListHolds(const std::string& Path);
