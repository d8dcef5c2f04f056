#pragma once
// Reads back the first sheet of an Office Open XML workbook (a zip file) for
// tests: the zip's central directory, inflate, then the sheet and shared strings.
#include <map>
#include <string>
#include <vector>

namespace ksc::test {

struct XlsxCell {
    bool number = false;
    std::string text;    // shared or inline string, or the number as written
    double value = 0;    // numbers
};

// The files of a zip archive by name (stored or deflated entries).
std::map<std::string, std::string> readZip(const std::string& path);
// Rows of sheet 1; a missing cell is an empty text.
std::vector<std::vector<XlsxCell>> readXlsxSheet(const std::string& path);

}  // namespace ksc::test
