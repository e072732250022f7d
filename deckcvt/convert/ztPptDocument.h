#pragma once
// A PowerPoint 97-2003 file edited the way the format allows without moving anything: an
// incremental edit appends the new and changed persistent objects (document, slides, storages),
// a persist directory for them and a new last edit to the "PowerPoint Document" stream, and
// readers take the newest copy of each object. Its VBA project is read through the document's VBA
// reference and the storage record it points to, and set by such an edit, with the existing VBA
// reference patched in place.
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

    const TztPptRecords& Records() const { return records_; }
    // The persist id the next new object may take; throws std::runtime_error when none is left.
    uint32_t NextPersistId() const;
    // Appends Objects (persist id -> the object's whole record) as a new edit: an id the document
    // has is replaced by its new copy, a new one is added. Throws std::runtime_error when the
    // stream would grow too large.
    void AppendEdit(const std::map<uint32_t, std::string>& Objects);
    // The "Pictures" stream, where the drawing group's pictures are (empty when there is none),
    // and a picture record appended to it; returns the record's offset there.
    std::string Pictures() const;
    uint32_t AppendPicture(const std::string& Record);
    // Writes the file, with the changed streams, to Path through libgsf, which writes a new file
    // beside Path and renames it into place; Path may be the file this document was read from.
    void Save(const std::string& Path) const;

private:
    std::optional<TztPptRecord> VbaAtom() const; // the VBA reference atom; none when the document has none
    // AppendEdit on Stream, an edited copy of the stream whose existing offsets are all unchanged.
    void AppendEdit(std::string Stream, const std::map<uint32_t, std::string>& Objects);

    TztPptRecords records_;
    std::optional<std::string> pictures_; // the "Pictures" stream once a picture was appended
};
