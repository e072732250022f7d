#pragma once
// What a presentation holds, counted the same way in both formats, so that a conversion's output
// can be compared with its source: slides, hidden slides, notes, comments, hyperlinks, transitions,
// animations, footers, slide numbers and dates on the slides, media, pictures, OLE objects, charts
// and VBA modules. Open XML packages are read with libzip and pugixml, ".ppt" files through their record tree.
#include <array>
#include <string>
#include <vector>

enum TztFeature {
    fSlides,
    fHidden,      // hidden slides
    fNotes,       // slides whose notes hold text
    fComments,
    fHyperlinks,  // hyperlinks and click actions on slides
    fTransitions, // slides with a transition
    fAnimations,  // slides with animations
    fFooters,     // slides that show a footer
    fNumbers,     // slides that show the slide number
    fDates,       // slides that show a date
    fMedia,       // sounds and videos held in the file
    fMediaLinks,  // sounds and videos linked to files outside it
    fPictures,    // picture shapes on slides (not those of media or OLE objects)
    fOleObjects,  // OLE objects other than charts
    fCharts,
    fVbaModules,
    FeatureCount
};

using TztFidelityCounts = std::array<int, FeatureCount>;

// The short column name of a feature ("slides", "notes", ...).
const char* FeatureName(TztFeature Feature);
// The feature of a short column name; FeatureCount when there is none.
TztFeature FeatureByName(const std::string& Name);

// Counts what the presentation File holds, by its extension (".ppt" or an Open XML one). Throws
// std::runtime_error with the reason when it cannot be read.
TztFidelityCounts CountPresentation(const std::string& File);

// The VBA modules of a VBA project storage (a ".pptm"'s vbaProject.bin, or the storage a ".ppt"
// holds); 0 when the bytes are not a VBA project.
int CountVbaModules(const std::string& ProjectStorage);
