#pragma once
// Carries a presentation's VBA project across a conversion, after the office engine has saved:
// the engine keeps no VBA project either way (into a ".pptm" it writes a private storage of its
// own, into a ".ppt" a reference that leads nowhere).
//   ".ppt" source, ".pptm" target: the source's project becomes the package's vbaProject part,
//     with its content type and relationship, and the package is marked macro-enabled.
//   Open XML source, ".ppt" target: the source's project is added to the document.
// A package is marked macro-enabled only while it holds a project that passes the check; the
// notes say what could not be carried.
#include <string>
#include <vector>

std::vector<std::string> CarryMacros(const std::string& Source, const std::string& WrittenTarget);
