/*
 * Edits a copy of one persistent object's record while callers keep using offsets from the
 * unedited stream. Set32 and the container lengths are written to the copy at once, but insertions
 * and replacements only queue up in changes_, so positions stay valid until Bytes applies them.
 * The two functions at the end use this to extend the document's list of external objects.
 */
#include "deckcvt/convert/ztPptObjectEdit.h"

#include <algorithm>
#include <optional>
#include <numeric>
#include <stdexcept>

TztPptObjectEdit::TztPptObjectEdit(const TztPptRecords& Records, const TztPptRecord& Object)
    : bytes_(Records.Stream().substr(Object.Start(), TztPptRecord::HeaderSize + Object.Length)), base_(Object.Start())
{
}

void TztPptObjectEdit::Set32(size_t At, uint32_t Value)
{
    PptPut32(bytes_, At - base_, Value);
}

void TztPptObjectEdit::Insert(const std::vector<TztPptRecord>& Around, size_t At, std::string Bytes)
{
    Change(Around, {At - base_, 0, std::move(Bytes)});
}

void TztPptObjectEdit::Replace(const std::vector<TztPptRecord>& Around, const TztPptRecord& Record, std::string Bytes)
{
    Change(Around, {Record.Start() - base_, TztPptRecord::HeaderSize + Record.Length, std::move(Bytes)});
}

void TztPptObjectEdit::Change(const std::vector<TztPptRecord>& Around, TztChange Change)
{
    // Around must name every container that encloses the change, from the object itself down to
    // the innermost, or a length on the way would no longer match its content.
    for (const TztPptRecord& container : Around) {
        const size_t length = container.Start() + 4 - base_;
        uint32_t value = 0;
        // Read from the copy, not from container.Length, because earlier changes count too: two
        // insertions of 20 bytes take 100 to 120, then 140.
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[length + i])) << (8 * i);
        PptPut32(bytes_, length, static_cast<uint32_t>(value - Change.Removed + Change.Inserted.size()));
    }
    changes_.push_back(std::move(Change));
}

std::string TztPptObjectEdit::Bytes() const
{
    std::vector<size_t> order(changes_.size());
    std::iota(order.begin(), order.end(), 0);
    // From the end; of two at one offset the later first, so the earlier stays in front.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // With A and then B queued at offset 50, B goes in first and A pushes it back, giving A,
        // B. Changes must not fall inside a replaced record, which is cut out whole.
        return changes_[a].At != changes_[b].At ? changes_[a].At > changes_[b].At : a > b;
    });
    std::string bytes = bytes_;
    for (const size_t i : order)
        bytes.replace(changes_[i].At, changes_[i].Removed, changes_[i].Inserted);
    if (bytes.size() > UINT32_MAX)
        throw std::runtime_error("a record would be too large");
    return bytes;
}

uint32_t ExObjectSeed(const TztPptRecords& Records)
{
    const std::optional<TztPptRecord> list = Records.Child(Records.DocumentRecord(), PptType::ExObjList);
    const std::optional<TztPptRecord> atom = list ? Records.Child(*list, PptType::ExObjListAtom) : std::nullopt;
    // Without a list the seed is 0, so a caller that increments first starts at id 1.
    return atom ? Records.Number(*atom, 0, 4) : 0;
}

void AddExObjects(const TztPptRecords& Records, TztPptObjectEdit& Edit, const std::string& Objects, uint32_t LastId)
{
    const TztPptRecord& root = Records.DocumentRecord();
    const std::optional<TztPptRecord> list = Records.Child(root, PptType::ExObjList);
    if (list) {
        // LastId becomes the seed for later objects, so it must be the highest id given out, or
        // ids would repeat.
        if (const std::optional<TztPptRecord> atom = Records.Child(*list, PptType::ExObjListAtom))
            Edit.Set32(atom->Offset, LastId);
        Edit.Insert({root, *list}, list->Offset + list->Length, Objects);
        return;
    }
    // The list follows the document atom.
    const std::optional<TztPptRecord> documentAtom = Records.Child(root, PptType::DocumentAtom);
    // With no document atom the list becomes the first child of the document record.
    Edit.Insert({root}, documentAtom ? documentAtom->Offset + documentAtom->Length : root.Offset,
                PptRecordBytes(0xF, 0, PptType::ExObjList, PptRecordBytes(0, 0, PptType::ExObjListAtom, PptBytes32(LastId)) + Objects));
}
