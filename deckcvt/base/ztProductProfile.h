#pragma once
// What makes this program the product it is: its converter, masks, extensions, names and
// version. Written by the product's start-up step only, read-only afterwards.
#include "deckcvt/base/ztTypes.h"

#include <string>

struct TztProductProfile {
    TztConvertorClass ConvertorClass;
    std::string SourceMask;
    std::string SourceFilter;
    std::string TargetExt;
    std::string OpenXmlExt;
    std::string MacroExt;
    std::string ProductId;
    std::string ProjectExt;
    std::string ProjectFilter;
    std::string ProductTitle;
    std::string ProductVersion;
    char PathDelim = '/';
    bool TargetFromSource = true;
    bool DefaultOverwrite = true;

    // Whether Name ends with the project extension (letter case counts).
    bool IsProjectFile(const std::string& Name) const;
};
