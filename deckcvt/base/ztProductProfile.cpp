/*
 * Recognises project files by comparing the end of the name; an empty extension matches nothing.
 */
#include "deckcvt/base/ztProductProfile.h"

bool TztProductProfile::IsProjectFile(const std::string& Name) const
{
    return !ProjectExt.empty() && Name.size() >= ProjectExt.size() &&
           Name.compare(Name.size() - ProjectExt.size(), ProjectExt.size(), ProjectExt) == 0;
}
