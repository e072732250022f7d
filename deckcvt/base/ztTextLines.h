#pragma once
// Text as a list of lines, by the rules of the option store and the result list.
#include <string>
#include <vector>

// Lines end at CR LF, a lone CR or a lone LF; a final line break adds no empty line. A NUL ends
// the text, unless KeepNul: the line then keeps it, so that a reader can refuse the text.
std::vector<std::string> SplitTextLines(const std::string& text, bool KeepNul = false);

// Every line followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);

// One line of a result log, "[Status] => file => result": the status word is "Success" for
// status 1, "Failure" for 2, "Running" for anything else.
std::string LogLine(int Status, const std::string& File, const std::string& Result);
