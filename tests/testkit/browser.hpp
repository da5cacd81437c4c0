#pragma once
// A page opened as a person opens it: in headless Chromium (Debian's chromium), printed, and
// read back as the text the printout shows (poppler's pdftotext), or shot as a picture.
#include <string>

namespace testkit {

// The text of the page at path (an HTML file) as printed, line by line as on paper (a table's
// row is a line, its cells in their columns), each line's runs of blanks (no-break spaces too)
// made one space and trimmed, empty lines dropped; or the reason it could not be had, after
// "browser: ".
std::string printedText(const std::string& path);

// A picture of the page at path as a window of width x height shows it, written to png; empty,
// or the reason it could not be taken.
std::string screenshot(const std::string& path, const std::string& png, int width = 1200, int height = 1600);

}  // namespace testkit
