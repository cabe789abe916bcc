#pragma once
#include <string>

#include "judging/report.hpp"

namespace mrw {

// Prints the indent, then the text with every line feed followed by the indent, then a line end.
void printIndented(const std::string& text, const std::string& indent);
void printDiff(const std::string& expected, const std::string& actual);
// One sample's line, and its details when verbose.
void printJudgePoint(int width, bool verbose, double timeLimit, const pointResult& p);

}  // namespace mrw
