#pragma once
// The VBA project of a PowerPoint 97-2003 file: read through the document's VBA reference and
// the storage record it points to, and set as an incremental edit: the storage record, a persist
// directory for it and a new last edit are appended to the "PowerPoint Document" stream, and the
// existing VBA reference is patched in place, so no existing offset moves.
#include "deckcvt/convert/ztPptRecords.h"

#include <map>
#include <optional>
#include <string>

class TztPptDocument {
public:
    // Reads the file's records; throws std::runtime_error with the reason when they are not
    // those of a PowerPoint 97-2003 file or their edits do not lead where they should.
    explicit TztPptDocument(const std::string& Path);

    // The VBA project storage the document refers to (a compound file), or empty when the
    // document has no macros. Throws std::runtime_error when its reference leads nowhere.
    std::string VbaProject() const;
    // Makes Project (a compound file's bytes) the document's VBA project; throws
    // std::runtime_error when the document has no VBA reference to patch.
    void SetVbaProject(const std::string& Project);
    // Gives the persistent objects Records (persist id -> the whole record) new versions: the records,
    // a persist directory for them and a new last edit are appended, as PowerPoint saves
    // incrementally. Throws std::runtime_error when the stream would grow too large.
    void AppendEdit(const std::map<uint32_t, std::string>& Records);
    const TztPptRecords& Records() const { return records_; }
    // Writes the file, with the changed streams, to Path through libgsf, which writes a new file
    // beside Path and renames it into place; Path may be the file this document was read from.
    void Save(const std::string& Path) const;

private:
    std::optional<TztPptRecord> VbaAtom() const; // the VBA reference atom; none when the document has none

    TztPptRecords records_;
};
