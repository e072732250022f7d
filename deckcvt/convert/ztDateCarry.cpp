/*
 * Matches the slides of the source and of the written ".ppt" by position and rebuilds the binary
 * record of those that lack a date. CarrySlideDates drives it: FixedDates yields one optional text
 * per source slide, Slides yields each target slide record with its persist id, and SlideWithDate
 * returns the complete bytes of a replacement. The replacements gather in a map keyed by persist
 * id and reach the file in one AppendEdit, followed by Save. Position is the only link between the
 * two lists, so their lengths must agree before an index is used.
 */
#include "deckcvt/convert/ztDateCarry.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztOpenXmlParts.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

using OpenXml::LocalName;

// The fixed date each slide of an Open XML presentation shows; none for a slide without a date
// placeholder or with a date field.
std::vector<std::optional<std::string>> FixedDates(const std::string& Source)
{
    const TztZipPackage package(Source);
    if (!package.Valid())
        throw std::runtime_error("the source is not a complete ZIP package");
    std::vector<std::optional<std::string>> dates;
    for (const std::string& part : OpenXml::SlideParts(package, OpenXml::MainPart(package))) {
        // The entry is added before the part is read, so a slide without a date still takes up its
        // position and later dates stay with their own slides.
        std::optional<std::string>& date = dates.emplace_back();
        const pugi::xml_document xml = OpenXml::ReadXml(package, part);
        for (const pugi::xpath_node ph : xml.select_nodes("//*[local-name()='ph'][@type='dt']")) {
            // Three steps up: from ph to nvPr, to the nonvisual properties, to the shape that also
            // holds the text body.
            const pugi::xml_node shape = ph.node().parent().parent().parent();
            const pugi::xml_node body = shape.find_child([](const pugi::xml_node& n) { return std::strcmp(LocalName(n), "txBody") == 0; });
            if (!body || body.select_node(".//*[local-name()='fld']"))
                continue;
            std::string text;
            // One date may be split into several runs; "12 " and "May" join to "12 May".
            for (const pugi::xpath_node t : body.select_nodes(".//*[local-name()='t']"))
                text += t.node().text().get();
            if (!text.empty())
                date = text;
        }
    }
    return dates;
}

// The slides of a ".ppt", in order, with their persist ids.
std::vector<std::pair<uint32_t, TztPptRecord>> Slides(const TztPptRecords& Records)
{
    std::vector<std::pair<uint32_t, TztPptRecord>> slides;
    const std::optional<TztPptRecord> list = Records.Child(Records.DocumentRecord(), PptType::SlideListWithText, 0);
    if (!list)
        return slides;
    for (const TztPptRecord& atom : Records.Children(*list))
        if (atom.Type == PptType::SlidePersistAtom) {
            const uint32_t id = Records.Number(atom, 0, 4);
            // An id that does not lead to a Slide record is left out. The list then comes out
            // shorter, and the caller's count check reports it instead of shifting dates onto
            // wrong slides.
            if (const std::optional<TztPptRecord> slide = Records.Persist(id); slide && slide->Type == PptType::Slide)
                slides.emplace_back(id, *slide);
        }
    return slides;
}

std::string Whole(const TztPptRecords& Records, const TztPptRecord& Record)
{
    return Records.Stream().substr(Record.Start(), TztPptRecord::HeaderSize + Record.Length);
}

// Slide anew, its footer settings (Settings) showing the fixed date Date.
std::string SlideWithDate(const TztPptRecords& Records, const TztPptRecord& Slide, const TztPptRecord& Settings,
                          const std::string& Date)
{
    std::string settings;
    for (const TztPptRecord& child : Records.Children(Settings)) {
        if (child.Type == PptType::CString && child.Instance == 0)
            continue; // the old date text
        std::string bytes = Whole(Records, child);
        if (child.Type == PptType::HeadersFootersAtom && child.Length >= 4) {
            // The flags are bytes 2 and 3 of the atom's body, low byte first, hence the length
            // test above. The user date and today's date are alternatives, so setting one clears
            // the other. The writes below add HeaderSize because bytes starts with the record
            // header.
            const uint32_t flags = (Records.Number(child, 2, 2) | TztPptHeadersFooters::HasDate |
                                    TztPptHeadersFooters::HasUserDate) & ~TztPptHeadersFooters::HasTodayDate;
            bytes[TztPptRecord::HeaderSize + 2] = static_cast<char>(flags & 0xFF);
            bytes[TztPptRecord::HeaderSize + 3] = static_cast<char>(flags >> 8);
            bytes += PptTextRecord(0, Date);
        }
        settings += bytes;
    }
    const std::string& stream = Records.Stream();
    const size_t slideEnd = Slide.Offset + Slide.Length, settingsEnd = Settings.Offset + Settings.Length;
    // Offset is where a body starts, Start() where its header does. With 8-byte headers, a slide
    // body at 100 of length 50 and settings at 120 of length 10 give the stream's bytes 92 to 111,
    // the new settings, then bytes 130 to 149.
    std::string slide = stream.substr(Slide.Start(), Settings.Start() - Slide.Start()) +
                        PptRecordBytes(Settings.Version, Settings.Instance, Settings.Type, settings) +
                        stream.substr(settingsEnd, slideEnd - settingsEnd);
    // The slide's header was copied with its old length, which no longer fits once the date text
    // is in.
    PptPut32(slide, 4, static_cast<uint32_t>(slide.size() - TztPptRecord::HeaderSize));
    return slide;
}

} // namespace

std::vector<std::string> CarrySlideDates(const std::string& File, const std::string& Source)
{
    if (SameText(ExtractFileExt(Source), ".ppt"))
        return {};
    std::vector<std::optional<std::string>> dates;
    try {
        dates = FixedDates(Source);
    } catch (const std::runtime_error&) {
        return {}; // what the engine read, it read; this reader has nothing to add
    }
    if (std::none_of(dates.begin(), dates.end(), [](const auto& d) { return d.has_value(); }))
        return {};
    const std::string notKept = "The fixed dates of the slides were not kept: ";
    try {
        TztPptDocument document(File);
        const TztPptRecords& records = document.Records();
        const auto slides = Slides(records);
        if (slides.size() != dates.size())
            return {notKept + "the converted file has " + std::to_string(slides.size()) + " slides, the source " +
                    std::to_string(dates.size()) + "."};
        std::map<uint32_t, std::string> changed;
        int unplaced = 0;
        for (size_t i = 0; i < slides.size(); ++i) {
            const auto& [id, slide] = slides[i];
            // A slide that already shows a date keeps it, whatever its text.
            if (!dates[i] || (records.HeadersFootersOf(slide).Flags & TztPptHeadersFooters::HasDate))
                continue;
            if (const std::optional<TztPptRecord> settings = records.Child(slide, PptType::HeadersFooters))
                changed[id] = SlideWithDate(records, slide, *settings, *dates[i]);
            else
                ++unplaced;
        }
        if (!changed.empty()) {
            // All replacements are built before this call, since SlideWithDate cuts them from the
            // stream by the offsets in records.
            document.AppendEdit(changed);
            document.Save(File);
        }
        if (unplaced)
            return {"The fixed dates of " + std::to_string(unplaced) + (unplaced == 1 ? " slide were" : " slides were") +
                    " not kept: the converted slide has no footer settings of its own."};
    } catch (const std::runtime_error& error) {
        return {notKept + error.what() + "."};
    }
    return {};
}
