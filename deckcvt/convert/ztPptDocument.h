#pragma once
// The records of a PowerPoint 97-2003 file that lead to its VBA project: the current user's
// last edit, the persist directories of all edits, the document's VBA reference and the
// storage record it points to. A project is added as an incremental edit: the storage record,
// a persist directory for it and a new last edit are appended to the "PowerPoint Document"
// stream, and the existing VBA reference is patched in place, so no existing offset moves.
#include "platform/ztCompoundFile.h"

#include <cstdint>
#include <map>
#include <string>

class TztPptDocument {
public:
    // Reads the file's streams; throws std::runtime_error with the reason when they are not
    // those of a PowerPoint 97-2003 file or their records do not lead where they should.
    explicit TztPptDocument(const std::string& Path);

    // The VBA project storage the document refers to (a compound file), or empty when the
    // document has no macros. Throws std::runtime_error when its reference leads nowhere.
    std::string VbaProject() const;
    // Makes Project (a compound file's bytes) the document's VBA project; throws
    // std::runtime_error when the document has no VBA reference to patch.
    void SetVbaProject(const std::string& Project);
    // Writes the file, with the changed streams, to Path through libgsf, which writes a new file
    // beside Path and renames it into place; Path may be the file this document was read from.
    void Save(const std::string& Path) const;

private:
    uint32_t VbaAtomOffset() const; // of the VBA reference atom; 0 when the document has none

    TztCompoundFile file_;
    std::string document_;    // the "PowerPoint Document" stream
    std::string currentUser_; // the "Current User" stream
    uint32_t lastEdit_ = 0;   // offset of the newest edit atom
    uint32_t documentId_ = 0; // persist id of the document container
    uint32_t idSeed_ = 0;
    std::map<uint32_t, uint32_t> persist_; // persist id -> offset, newest edit first
};
