#pragma once
// Splits one command-line text into its arguments, the way Windows programs cut their
// command line: used wherever a program is started from a single command text.
#include <string>
#include <vector>

// Arguments are separated by runs of characters with codes 1 to 32. A double quote opens a
// quoted stretch in which blanks belong to the argument; the quotes themselves are dropped.
// A pair of double quotes at the very start of an argument is skipped.
std::vector<std::string> SplitCommandLine(const std::string& text);
