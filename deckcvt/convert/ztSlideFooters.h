#pragma once
// Footers, slide numbers and dates of a ".ppt" on the slides of its ".pptx". A ".ppt" slide shows
// its master's footer, number and date by flags; an Open XML reader shows them only where the slide
// has placeholders of its own, which the office engine does not write. Each slide gets those its
// source shows, tied to its layout's placeholders (so they take their place and look from there),
// with the source's footer text, a slide-number field and the fixed date or a date field.
#include <string>
#include <vector>

// Adds to the written Open XML presentation File the footer, number and date placeholders its
// ".ppt" Source shows on each slide. Returns a sentence for what could not be placed (a slide whose
// layout and master have no such placeholder, or slides that do not match the source's).
std::vector<std::string> AddSlideFooters(const std::string& File, const std::string& Source);
