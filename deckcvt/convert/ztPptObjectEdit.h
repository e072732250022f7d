#pragma once
// A persistent object's record of a PowerPoint 97-2003 file (document, slide), copied with edits at
// offsets of the stream: numbers set in place, and records inserted, removed or replaced, each of
// which grows or shrinks every container around it. Bytes() applies the changes from the end, so
// each lands at the offset it was given. The copy becomes the object's new version in an
// incremental edit (see TztPptDocument::AppendEdit).
#include "deckcvt/convert/ztPptRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class TztPptObjectEdit {
public:
    TztPptObjectEdit(const TztPptRecords& Records, const TztPptRecord& Object);

    void Set32(size_t At, uint32_t Value);
    // Inserts Bytes at At; Around are the containers (of the object, outermost first or not) that
    // hold At and grow by them.
    void Insert(const std::vector<TztPptRecord>& Around, size_t At, std::string Bytes);
    // Replaces the whole of Record (header and body) by Bytes, empty to remove it; Around are the
    // containers that hold it.
    void Replace(const std::vector<TztPptRecord>& Around, const TztPptRecord& Record, std::string Bytes);
    // The edited object's whole record; throws std::runtime_error when it would be too large.
    std::string Bytes() const;

private:
    struct TztChange {
        size_t At;      // in the copy
        size_t Removed; // bytes taken out there
        std::string Inserted;
    };
    void Change(const std::vector<TztPptRecord>& Around, TztChange Change);

    std::string bytes_;
    size_t base_;
    std::vector<TztChange> changes_;
};

// The id the document's external object list handed out last (its seed); 0 when it has no list.
uint32_t ExObjectSeed(const TztPptRecords& Records);
// Appends Objects, external objects with ids up to LastId, to the external object list of the
// document record of Records, in Edit (a copy of that record), and sets the list's seed to LastId;
// a list the document does not have yet is made where the format puts it.
void AddExObjects(const TztPptRecords& Records, TztPptObjectEdit& Edit, const std::string& Objects, uint32_t LastId);
