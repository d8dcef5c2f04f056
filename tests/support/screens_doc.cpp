/*
 * Reads a Markdown file line by line and turns the first table whose header row starts "| command
 * |" into DocumentedScreen records. Lines before that header are skipped. "|---" separator rows
 * are skipped, and the table ends at the first empty line or line not starting with "|". Each row
 * is split on "|" and its cells trimmed. The helpers then split list cells into words and turn the
 * command and script cells into ints, throwing when a cell is not wholly a number.
 */
#include "support/screens_doc.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ks::test {

namespace {

std::string trimmed(const std::string& s) {
    // Only spaces and tabs count as blanks, so "  F6 " gives "F6" and an all-blank cell gives an
    // empty string.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The words of a cell; "—" is an empty cell.
std::vector<std::string> words(const std::string& cell) {
    std::vector<std::string> out;
    if (cell == "—") return out;
    std::istringstream in(cell);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

int number(const std::string& text, const std::string& line) {
    std::size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // A zero count covers a stoi that threw; a count short of the text rejects trailing
    // characters, as in "12a", which stoi alone would read as 12.
    if (used == 0 || used != text.size()) throw std::runtime_error("not a number: " + text + " in: " + line);
    return n;
}

}  // namespace

std::vector<DocumentedScreen> readScreensDoc(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<DocumentedScreen> out;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| command |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("|---", 0) == 0) continue;
        // The break leaves the loop, so any later table in the file is never read.
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream row(line.substr(1));
        while (std::getline(row, cell, '|')) cells.push_back(trimmed(cell));
        // A row ending in "| " leaves one final blank cell, trimmed to empty and dropped before
        // the cell count is checked.
        if (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (cells.size() != 7) throw std::runtime_error("a row needs 7 cells: " + line);
        DocumentedScreen s;
        // A trailing "*" is stripped before the number is read, so "12*" gives command 12 with
        // listed false.
        if (!cells[0].empty() && cells[0].back() == '*') {
            s.listed = false;
            cells[0].pop_back();
        }
        s.command = number(cells[0], line);
        s.formClass = cells[1];
        s.caption = cells[2];
        s.purpose = cells[3];
        s.sources = words(cells[4]);
        for (const std::string& w : words(cells[5])) s.scripts.push_back(number(w, line));
        s.procedures = words(cells[6]);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace ks::test
