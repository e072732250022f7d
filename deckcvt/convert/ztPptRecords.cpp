/*
 * Reads the record tree of a binary PowerPoint document stream held in memory and builds single
 * records in the same little-endian layout. The constructor and Update both end in Read, which
 * goes from the current user atom to the newest edit, fills persist_ from the chain of persist
 * directories, and finds the document record from which the slide, master and hyperlink lookups
 * start. Records are handed around as small descriptors holding offsets into stream_, not bytes,
 * so a descriptor is good only until the next Update. RecordAt makes the descriptors and checks
 * their bounds. Damage in the edit chain is noted in chainFault_, while a missing newest edit or
 * document record throws.
 */
#include "deckcvt/convert/ztPptRecords.h"

#include <set>
#include <stdexcept>
#include <zlib.h>

namespace {

// Gives 0 unless all Size bytes lie inside Bytes; testing Size against what is left avoids a sum
// that could wrap. Size must not exceed 4, the width of the result. The cast to unsigned char
// stops a byte such as 0xF0 from being sign-extended over the higher bytes.
uint32_t Little(const std::string& Bytes, size_t Offset, size_t Size)
{
    uint32_t value = 0;
    if (Offset > Bytes.size() || Size > Bytes.size() - Offset)
        return 0;
    for (size_t i = 0; i < Size; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[Offset + i])) << (8 * i);
    return value;
}

constexpr size_t HeaderSize = TztPptRecord::HeaderSize;
constexpr uint32_t CurrentUserAtomType = 0x0FF6;
// 8 header bytes, 8 body bytes that Read passes over and the 4 bytes of the offset itself.
constexpr size_t CurrentUserSize = 20;     // the atom's fields up to the newest edit's offset
constexpr size_t UserEditSize = 28;        // the edit atom's fields up to its persist id seed
constexpr uint64_t MaxStream = 1ull << 30; // what the document stream may hold
constexpr uint32_t MaxStorage = 64u << 20; // what a compressed storage may unpack to

} // namespace

// Overwrites in place and never grows Bytes, so the caller must make sure that At + 4 is within
// its size.
void PptPut32(std::string& Bytes, size_t At, uint32_t Value)
{
    for (size_t i = 0; i < 4; ++i)
        Bytes[At + i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
}

std::string PptBytes32(uint32_t Value)
{
    std::string bytes(4, '\0');
    PptPut32(bytes, 0, Value);
    return bytes;
}

namespace {

// UTF-8 Text as UTF-16; a byte that starts no character becomes U+FFFD.
std::string Utf16(const std::string& Text)
{
    std::string out;
    const auto put = [&](uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    for (size_t i = 0; i < Text.size();) {
        const auto lead = static_cast<unsigned char>(Text[i]);
        // The top bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so 3 bytes. A
        // continuation byte (0x80 to 0xBF) matches no pattern and gets 0, which makes it invalid.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= Text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(Text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        // Only the one byte is given up, so a good character right after a broken sequence
        // survives: E2 41 becomes U+FFFD and then "A".
        if (!valid) {
            put(0xFFFD);
            ++i;
            continue;
        }
        // Beyond 16 bits a character takes two surrogates: U+1F600 less 0x10000 is 0xF600, whose
        // upper bits give 0xD83D and whose lower ten give 0xDE00.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += length;
    }
    return out;
}

} // namespace

// Packs the header's first 4 bytes as one number: version in the low 4 bits, instance in the next
// 12, type in the upper 16. Version 0xF, instance 1 and type 0x0FF0 make 0x0FF0001F, stored as 1F
// 00 F0 0F. Nothing is masked, so a version above 0xF or an instance above 0xFFF would spill into
// its neighbour.
std::string PptRecordBytes(uint16_t Version, uint16_t Instance, uint16_t Type, const std::string& Body)
{
    if (Body.size() > UINT32_MAX)
        throw std::runtime_error("a record is too large");
    return PptBytes32(static_cast<uint32_t>(Version | Instance << 4 | Type << 16)) +
           PptBytes32(static_cast<uint32_t>(Body.size())) + Body;
}

TztPptRecords::TztPptRecords(const std::string& Path) : file_(Path)
{
    if (!file_.Valid())
        throw std::runtime_error("it is not a compound file");
    if (!file_.HasStream("PowerPoint Document"))
        throw std::runtime_error("it has no \"PowerPoint Document\" stream");
    // An absent "Current User" stream is passed on as empty and fails the size test in Read, which
    // reports it.
    Update(file_.Stream("PowerPoint Document", MaxStream),
           file_.HasStream("Current User") ? file_.Stream("Current User", 1u << 16) : "");
}

void TztPptRecords::Update(std::string Stream, std::string CurrentUser)
{
    stream_ = std::move(Stream);
    currentUser_ = std::move(CurrentUser);
    // Both must be emptied before Read: the directory reader never overwrites an id it already
    // has, so old offsets would win over the new stream's, and Fault would keep an old message.
    persist_.clear();
    chainFault_.clear();
    Read();
}

void TztPptRecords::Read()
{
    if (currentUser_.size() < CurrentUserSize || Little(currentUser_, 2, 2) != CurrentUserAtomType)
        throw std::runtime_error("its \"Current User\" stream is not a current user record");
    // The offset of the newest edit is at byte 8 of the atom's body, thus byte 16 of the stream.
    const uint32_t edit = Little(currentUser_, HeaderSize + 8, 4);
    const std::optional<TztPptRecord> atom = RecordAt(edit, stream_.size());
    if (!atom || atom->Type != PptType::UserEditAtom)
        throw std::runtime_error("its newest edit is missing");
    lastEdit_ = *atom;
    // Has to come before the document lookup, since Persist answers from the map filled here. The
    // document's own persist id is at byte 16 of the newest edit.
    ReadPersistDirectory(edit);
    const std::optional<TztPptRecord> document = Persist(Number(*atom, 16, 4));
    if (!document || document->Type != PptType::Document)
        throw std::runtime_error("its document record is missing");
    document_ = *document;
}

void TztPptRecords::ReadPersistDirectory(uint32_t EditOffset)
{
    // From the newest edit back through the older ones; the newest offset of an id wins.
    // A fault is noted and the chain read as far as it goes.
    std::set<uint32_t> seen;
    for (uint32_t at = EditOffset;;) {
        // Each edit names an older one by offset, so a damaged file could send the loop round for
        // ever; an offset met twice ends it.
        if (!seen.insert(at).second) {
            Fault("its edits lead round in a loop");
            break;
        }
        const std::optional<TztPptRecord> edit = RecordAt(at, stream_.size());
        if (!edit || edit->Type != PptType::UserEditAtom) {
            Fault("an edit is not where the edit after it says");
            break;
        }
        // A short edit is still used: fields beyond its length read as 0, and a 0 for the older
        // edit ends the chain.
        if (edit->Length < UserEditSize)
            Fault("an edit is cut short");
        const std::optional<TztPptRecord> directory = RecordAt(Number(*edit, 12, 4), stream_.size());
        if (directory && directory->Type == PptType::PersistDirectoryAtom) {
            for (size_t pos = 0; pos + 4 <= directory->Length;) {
                const uint32_t entry = Number(*directory, pos, 4);
                // Each entry covers a run of ids: the low 20 bits are the first id, the upper 12
                // the count. 0x00300005 means that the next three offsets belong to ids 5, 6 and
                // 7.
                const uint32_t first = entry & 0xFFFFF;
                const uint32_t count = entry >> 20;
                pos += 4;
                // Counted in whole offsets that are left. The loop below stops at the end of the
                // directory by itself, so the offsets that are present are still taken.
                if (count > (directory->Length - pos) / 4)
                    Fault("its persist directory runs past its end");
                // emplace leaves an id alone that is already in the map. As the newest edit is
                // read first, this is what lets its offsets win.
                for (uint32_t i = 0; i < count && pos + 4 <= directory->Length; ++i, pos += 4)
                    persist_.emplace(first + i, Number(*directory, pos, 4));
            }
        } else {
            Fault("its persist directory is not where its edit says");
        }
        // The oldest edit has 0 here.
        const uint32_t older = Number(*edit, 8, 4);
        if (older == 0)
            break;
        at = older;
    }
}

// Keeps the first fault only, which is the one nearest to the newest edit.
void TztPptRecords::Fault(const char* What)
{
    if (chainFault_.empty())
        chainFault_ = What;
}

uint32_t TztPptRecords::HighestPersistId() const
{
    return persist_.empty() ? 0 : persist_.rbegin()->first;
}

// Reads the header at Offset and accepts the record only if header and body both end by End, the
// end of the parent or of the stream. The tests are ordered so that no subtraction wraps. Other
// methods rely on this when they read a body without checking the stream's size again.
std::optional<TztPptRecord> TztPptRecords::RecordAt(size_t Offset, size_t End) const
{
    if (End > stream_.size() || Offset > End || End - Offset < HeaderSize)
        return std::nullopt;
    const uint32_t verInstance = Little(stream_, Offset, 2);
    TztPptRecord record;
    record.Version = verInstance & 0xF;
    record.Instance = static_cast<uint16_t>(verInstance >> 4);
    record.Type = static_cast<uint16_t>(Little(stream_, Offset + 2, 2));
    record.Length = Little(stream_, Offset + 4, 4);
    record.Offset = Offset + HeaderSize;
    if (record.Length > End - record.Offset)
        return std::nullopt;
    return record;
}

// Also none when the directory names the id but its offset holds no complete record.
std::optional<TztPptRecord> TztPptRecords::Persist(uint32_t Id) const
{
    const auto it = persist_.find(Id);
    if (it == persist_.end())
        return std::nullopt;
    return RecordAt(it->second, stream_.size());
}

// The persist id is the first number of each SlidePersistAtom; other records in the list are
// passed over. Without such a list the result is empty.
std::vector<uint32_t> TztPptRecords::SlideIds(uint16_t Instance) const
{
    std::vector<uint32_t> ids;
    if (const std::optional<TztPptRecord> list = Child(document_, PptType::SlideListWithText, Instance))
        for (const TztPptRecord& atom : Children(*list))
            if (atom.Type == PptType::SlidePersistAtom)
                ids.push_back(Number(atom, 0, 4));
    return ids;
}

// Ids that lead to no record are left out, so positions here can differ from those in SlideIds.
// The type of a record is not checked, which leaves that to the caller.
std::vector<TztPptRecord> TztPptRecords::SlideList(uint16_t Instance) const
{
    std::vector<TztPptRecord> containers;
    for (const uint32_t id : SlideIds(Instance))
        if (const std::optional<TztPptRecord> slide = Persist(id))
            containers.push_back(*slide);
    return containers;
}

// Each record starts where the one before it ends. The first that does not fit in the container
// ends the list, and those before it are kept. An atom has no children, since its body is not a
// run of records. Every step moves on by at least the 8 header bytes, so the loop ends.
std::vector<TztPptRecord> TztPptRecords::Children(const TztPptRecord& Container) const
{
    std::vector<TztPptRecord> children;
    if (!Container.IsContainer())
        return children;
    const size_t end = Container.Offset + Container.Length;
    for (size_t at = Container.Offset; at < end;) {
        const std::optional<TztPptRecord> child = RecordAt(at, end);
        if (!child)
            break;
        children.push_back(*child);
        at = child->Offset + child->Length;
    }
    return children;
}

std::optional<TztPptRecord> TztPptRecords::Child(const TztPptRecord& Container, uint16_t Type,
                                                  std::optional<uint16_t> Instance) const
{
    for (const TztPptRecord& child : Children(Container))
        if (child.Type == Type && (!Instance || child.Instance == *Instance))
            return child;
    return std::nullopt;
}

void TztPptRecords::Walk(const TztPptRecord& Container, const std::function<void(const TztPptRecord&)>& Visit) const
{
    // Real files nest a few levels deep; a damaged one must not exhaust the stack.
    constexpr int MaxDepth = 64;
    // Children gives nothing for an atom, which ends each branch. Records up to 65 levels below
    // Container are visited; anything deeper is left out without an error.
    const std::function<void(const TztPptRecord&, int)> walk = [&](const TztPptRecord& record, int depth) {
        if (depth > MaxDepth)
            return;
        for (const TztPptRecord& child : Children(record)) {
            Visit(child);
            walk(child, depth + 1);
        }
    };
    walk(Container, 0);
}

std::string TztPptRecords::Body(const TztPptRecord& Record) const
{
    return stream_.substr(Record.Offset, Record.Length);
}

std::string TztPptRecords::StorageData(const TztPptRecord& Storage) const
{
    if (Storage.Instance == 0)
        return Body(Storage);
    // Compressed: the unpacked size, then a zlib stream.
    const uint32_t size = Number(Storage, 0, 4);
    // Must precede the subtraction of 4 further down, which would wrap for a shorter body.
    if (Storage.Length < 4)
        throw std::runtime_error("its storage record is cut short");
    // The size comes from the file, so it is limited before memory is set aside for it.
    if (size > MaxStorage)
        throw std::runtime_error("its storage record is too large");
    std::string unpacked(size, '\0');
    // Goes in as the room available and comes back as the bytes written. Data that unpacks to
    // fewer bytes than stated is refused as well.
    uLongf produced = size;
    if (uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &produced,
                   reinterpret_cast<const Bytef*>(stream_.data() + Storage.Offset + 4), Storage.Length - 4) != Z_OK ||
        produced != size)
        throw std::runtime_error("its storage record does not decompress");
    return unpacked;
}

// Measured against the record, not the stream, so a short atom yields 0 instead of bytes of the
// record after it: 4 bytes at offset 2 of a 5-byte body give 0. A caller that must tell this from
// a stored 0 has to look at Length.
uint32_t TztPptRecords::Number(const TztPptRecord& Record, size_t Offset, size_t Size) const
{
    if (Offset > Record.Length || Size > Record.Length - Offset)
        return 0;
    return Little(stream_, Record.Offset + Offset, Size);
}

std::optional<uint32_t> TztPptRecords::Property(const TztPptRecord& Opt, uint16_t Id) const
{
    // The table's entries come first, 6 bytes each (the id with its flags, the value), their count
    // being the record's instance; complex data follows them.
    constexpr uint32_t IdBits = 0x3FFF;
    // at / 6 is the entry's index. Both limits are needed: the instance keeps the complex data
    // from being read as entries, the length guards against a count that is too high.
    for (size_t at = 0; at / 6 < Opt.Instance && at + 6 <= Opt.Length; at += 6)
        if ((Number(Opt, at, 2) & IdBits) == (Id & IdBits))
            return Number(Opt, at + 2, 4);
    return std::nullopt;
}

// The reverse of Utf16 for well-formed text; an odd last byte is ignored.
std::string TztPptRecords::Text(const TztPptRecord& Atom) const
{
    std::string text;
    for (size_t at = 0; at + 2 <= Atom.Length; at += 2) {
        uint32_t c = Number(Atom, at, 2);
        if (c >= 0xD800 && c < 0xDC00 && at + 4 <= Atom.Length) { // a surrogate pair
            const uint32_t low = Number(Atom, at + 2, 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step of 2
                // skips the low half, which the loop would otherwise read as a character.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

TztPptHeadersFooters TztPptRecords::HeadersFootersOf(const TztPptRecord& Slide) const
{
    // A slide's own settings win; the document's slide settings are instance 3 (4 are the notes').
    constexpr uint16_t SlideSettings = 3;
    // One container is used as a whole: when the slide has its own, a text missing there is not
    // looked up in the document's.
    std::optional<TztPptRecord> container = Child(Slide, PptType::HeadersFooters);
    if (!container)
        container = Child(document_, PptType::HeadersFooters, SlideSettings);
    TztPptHeadersFooters settings;
    if (!container)
        return settings;
    if (const std::optional<TztPptRecord> atom = Child(*container, PptType::HeadersFootersAtom)) {
        settings.DateFormat = Number(*atom, 0, 2);
        settings.Flags = Number(*atom, 2, 2);
    }
    constexpr uint16_t UserDateText = 0, FooterText = 2;
    if (const std::optional<TztPptRecord> text = Child(*container, PptType::CString, UserDateText))
        settings.UserDate = Text(*text);
    if (const std::optional<TztPptRecord> text = Child(*container, PptType::CString, FooterText))
        settings.Footer = Text(*text);
    if (const std::optional<TztPptRecord> master = MasterOf(Slide)) {
        // The master's placeholders for the date, the slide number and the footer.
        constexpr uint32_t MasterDate = 7, MasterSlideNumber = 8, MasterFooter = 9;
        // Collects a flag for each of the three placeholders found anywhere in the master. Without
        // a master this step is skipped and the flags stay as they were read.
        uint32_t placed = 0;
        Walk(*master, [&](const TztPptRecord& record) {
            if (record.Type != PptType::OEPlaceholderAtom)
                return;
            const uint32_t id = Number(record, 4, 1);
            placed |= id == MasterDate ? TztPptHeadersFooters::HasDate
                    : id == MasterSlideNumber ? TztPptHeadersFooters::HasSlideNumber
                    : id == MasterFooter ? TztPptHeadersFooters::HasFooter : 0;
        });
        constexpr uint32_t Placed = TztPptHeadersFooters::HasDate | TztPptHeadersFooters::HasSlideNumber |
                                    TztPptHeadersFooters::HasFooter;
        // Clears only the three placeholder flags and leaves the others, such as HasTodayDate.
        // Flags 0x2B with a date and a slide number placeholder but no footer become 0x0B.
        settings.Flags &= placed | ~Placed;
    }
    return settings;
}

// Two kinds of id meet here: the slide atom's number at byte 12 is matched with byte 12 of the
// master list's entries, and the matching entry's first number is the persist id that leads to the
// record.
std::optional<TztPptRecord> TztPptRecords::MasterOf(const TztPptRecord& Slide) const
{
    const std::optional<TztPptRecord> atom = Child(Slide, PptType::SlideAtom);
    const std::optional<TztPptRecord> masters = Child(document_, PptType::SlideListWithText, 1);
    if (!atom || !masters)
        return std::nullopt;
    const uint32_t masterId = Number(*atom, 12, 4);
    for (const TztPptRecord& entry : Children(*masters))
        if (entry.Type == PptType::SlidePersistAtom && Number(entry, 12, 4) == masterId)
            return Persist(Number(entry, 0, 4));
    return std::nullopt;
}

std::string PptTextRecord(uint16_t Instance, const std::string& Text)
{
    return PptRecordBytes(0, Instance, PptType::CString, Utf16(Text));
}

// An object lacking the hyperlink atom or a text of instance 1 is left out; when an id occurs
// twice, the later object wins.
std::map<uint32_t, std::string> PptHyperlinkTargets(const TztPptRecords& Records)
{
    std::map<uint32_t, std::string> targets;
    if (const std::optional<TztPptRecord> list = Records.Child(Records.DocumentRecord(), PptType::ExObjList))
        for (const TztPptRecord& object : Records.Children(*list))
            if (const std::optional<TztPptRecord> atom = Records.Child(object, PptType::ExHyperlinkAtom))
                if (const std::optional<TztPptRecord> target = Records.Child(object, PptType::CString, 1))
                    targets[Records.Number(*atom, 0, 4)] = Records.Text(*target);
    return targets;
}
