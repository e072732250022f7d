#pragma once
// The record tree of a PowerPoint 97-2003 file's "PowerPoint Document" stream, reached the way the
// format says: the "Current User" stream names the newest edit, whose persist directory (with those
// of the older edits it leads back to) gives each persistent object (document, slides, notes,
// embedded storages) its offset. Every record's length is checked against its parent, so a damaged
// file is reported, never read past.
#include "platform/ztCompoundFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct TztPptRecord {
    static constexpr size_t HeaderSize = 8;
    uint16_t Version = 0;
    uint16_t Instance = 0;
    uint16_t Type = 0;
    size_t Offset = 0; // of the body, in the stream
    size_t Length = 0;
    // A container, or the blob of a program's binary tag, which holds records too.
    bool IsContainer() const { return Version == 0xF || Type == 0x138B; }
    size_t Start() const { return Offset - HeaderSize; } // of the header, in the stream
};

// Record types used here, by their names in the format's documentation.
namespace PptType {
constexpr uint16_t Document = 0x03E8, DocInfoList = 0x07D0, VbaInfo = 0x03FF, Slide = 0x03EE, Notes = 0x03F0, SlidePersistAtom = 0x03F3, SlideAtom = 0x03EF, OEPlaceholderAtom = 0x0BC3,
                   SlideShowSlideInfoAtom = 0x03F9, VbaInfoAtom = 0x0400, ExObjList = 0x0409,
                   TextHeaderAtom = 0x0F9F, TextCharsAtom = 0x0FA0, TextBytesAtom = 0x0FA8, CString = 0x0FBA,
                   ExOleEmbed = 0x0FCC, ExOleObjAtom = 0x0FC3, ExOleLink = 0x0FCE, HeadersFooters = 0x0FD9, HeadersFootersAtom = 0x0FDA,
                   ExHyperlink = 0x0FD7, ExOleControl = 0x0FEE, SlideListWithText = 0x0FF0, SoundCollection = 0x07E4, Sound = 0x07E6, SoundData = 0x07E7,
                   InteractiveInfoAtom = 0x0FF3, AnimationInfoAtom = 0x0FF1, UserEditAtom = 0x0FF5,
                   ExAviMovie = 0x1006, ExMciMovie = 0x1007, ExMidiAudio = 0x100D, ExCdAudio = 0x100E,
                   ExWavAudioEmbedded = 0x100F, ExWavAudioLink = 0x1010, ExOleObjStg = 0x1011,
                   PersistDirectoryAtom = 0x1772, Comment10 = 0x2EE0, ExtTimeNodeContainer = 0xF144,
                   DocumentAtom = 0x03E9, Environment = 0x03F2, PPDrawing = 0x040C, PPDrawingGroup = 0x040B,
                   ExObjListAtom = 0x040A, ExObjRefAtom = 0x0BC1, InteractiveInfo = 0x0FF2,
                   SoundCollectionAtom = 0x07E5, ExMediaAtom = 0x1004, ExVideo = 0x1005,
                   ExWavAudioEmbeddedAtom = 0x1013, ExHyperlinkAtom = 0x0FD3, AnimationInfo = 0x1014, ClientTextbox = 0xF00D,
                   // The drawing records (OfficeArt) inside a slide's PPDrawing and the document's
                   // PPDrawingGroup.
                   DggContainer = 0xF000, BStoreContainer = 0xF001, Bse = 0xF007, BlipJpeg = 0xF01D, BlipPng = 0xF01E, Dgg = 0xF006, DgContainer = 0xF002, Dg = 0xF008, SpgrContainer = 0xF003,
                   SpContainer = 0xF004, Sp = 0xF00A, Opt = 0xF00B, ClientAnchor = 0xF010, ClientData = 0xF011;
}

// A drawing shape's flag (in its Sp record) and properties (in its Opt table) used here.
namespace PptShape {
constexpr uint32_t OleFlag = 0x10;        // the shape shows an OLE object
constexpr uint16_t Picture = 0x4104,      // the picture store's picture it shows, by its number (from 1)
                   OlePictureId = 0x010B; // the OLE object it shows
}

// The bytes of a record: its header (Version, Instance, Type and the body's length), then Body.
std::string PptRecordBytes(uint16_t Version, uint16_t Instance, uint16_t Type, const std::string& Body);
// Value as 4 little-endian bytes.
std::string PptBytes32(uint32_t Value);
// Writes Value as 4 little-endian bytes at At of Bytes.
void PptPut32(std::string& Bytes, size_t At, uint32_t Value);
// A text atom (CString) of Instance holding the UTF-8 Text as UTF-16; a byte that starts no
// character becomes U+FFFD.
std::string PptTextRecord(uint16_t Instance, const std::string& Text);

// What a slide shows in its footer area: its own settings or else the document's, less what its
// master has no placeholder for (such a flag shows nothing).
struct TztPptHeadersFooters {
    static constexpr uint32_t HasDate = 0x1, HasTodayDate = 0x2, HasUserDate = 0x4, HasSlideNumber = 0x8,
                              HasFooter = 0x20;
    uint32_t Flags = 0;
    uint32_t DateFormat = 0; // the format of today's date, 0 to 12
    std::string Footer;      // the footer's text
    std::string UserDate;    // the fixed date's text
};

class TztPptRecords {
public:
    // Reads the streams; throws std::runtime_error with the reason when the file is not a readable
    // PowerPoint 97-2003 presentation.
    explicit TztPptRecords(const std::string& Path);
    // Reads Stream and CurrentUser anew as the file's two streams (after an edit was appended).
    void Update(std::string Stream, std::string CurrentUser);

    const TztCompoundFile& File() const { return file_; }
    const std::string& Stream() const { return stream_; }           // "PowerPoint Document"
    const std::string& CurrentUser() const { return currentUser_; } // "Current User"
    const TztPptRecord& LastEdit() const { return lastEdit_; }      // the newest edit atom
    // What is wrong with the older edits or their persist directories (read as far as they go);
    // empty when the whole chain is sound.
    const std::string& ChainFault() const { return chainFault_; }
    uint32_t HighestPersistId() const;

    const TztPptRecord& DocumentRecord() const { return document_; }
    // The record a persist id stands for; none when the directory does not name it.
    std::optional<TztPptRecord> Persist(uint32_t Id) const;
    // The containers listed by the document's slide list of Instance (0 slides, 1 masters, 2 notes),
    // in order.
    std::vector<TztPptRecord> SlideList(uint16_t Instance) const;
    // The persist ids that slide list names, in order.
    std::vector<uint32_t> SlideIds(uint16_t Instance) const;
    // The records directly inside a container.
    std::vector<TztPptRecord> Children(const TztPptRecord& Container) const;
    // The first record of Type directly inside Container (of Instance, when given).
    std::optional<TztPptRecord> Child(const TztPptRecord& Container, uint16_t Type,
                                      std::optional<uint16_t> Instance = std::nullopt) const;
    // Calls Visit for every record below Container, depth first.
    void Walk(const TztPptRecord& Container, const std::function<void(const TztPptRecord&)>& Visit) const;
    // A record's body bytes.
    std::string Body(const TztPptRecord& Record) const;
    // What an ExOleObjStg record stores, unpacked when it is compressed; throws std::runtime_error
    // when it does not unpack.
    std::string StorageData(const TztPptRecord& Storage) const;
    // The master container a slide container uses; none when the document does not name it.
    std::optional<TztPptRecord> MasterOf(const TztPptRecord& Slide) const;
    // The footer settings Slide (a slide container) shows.
    TztPptHeadersFooters HeadersFootersOf(const TztPptRecord& Slide) const;
    // A UTF-16 text atom (a CString) as UTF-8.
    std::string Text(const TztPptRecord& Atom) const;
    // The value of the simple property Id (its number without the flag bits) in a drawing's
    // property table Opt; none when it has no such property.
    std::optional<uint32_t> Property(const TztPptRecord& Opt, uint16_t Id) const;
    // The unsigned little-endian number of Size bytes (1, 2 or 4) at Offset of a record's body; 0 past its end.
    uint32_t Number(const TztPptRecord& Record, size_t Offset, size_t Size) const;

private:
    std::optional<TztPptRecord> RecordAt(size_t Offset, size_t End) const;
    void Read();
    void ReadPersistDirectory(uint32_t EditOffset);
    void Fault(const char* What);

    TztCompoundFile file_;
    std::string stream_;
    std::string currentUser_;
    TztPptRecord lastEdit_;
    std::string chainFault_;
    std::map<uint32_t, uint32_t> persist_; // persist id -> offset
    TztPptRecord document_;
};

// The targets of the document's hyperlink objects (the address each names) by their ids.
std::map<uint32_t, std::string> PptHyperlinkTargets(const TztPptRecords& Records);
