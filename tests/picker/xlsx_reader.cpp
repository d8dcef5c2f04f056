/*
 * Reads an xlsx file back for tests. readZip finds the archive's end-of-central-directory record,
 * walks the central directory and returns every entry's bytes by name, inflating deflated entries
 * with zlib. readXlsxSheet takes that map, loads the shared strings first, then places each cell
 * of sheet1 by the row and column of its reference, so skipped rows and cells stay default.
 */
#include "picker/xlsx_reader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <pugixml.hpp>
#include <zlib.h>

namespace ksc::test {

namespace {

// Copies four raw bytes at the offset into an integer; a read past the end throws instead of
// running over.
std::uint32_t u32(const std::string& s, std::size_t at) {
    if (at + 4 > s.size()) throw std::runtime_error("zip: truncated");
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
std::uint16_t u16(const std::string& s, std::size_t at) {
    if (at + 2 > s.size()) throw std::runtime_error("zip: truncated");
    std::uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// Inflates raw deflate data (negative window bits, no zlib header) in one call into a buffer of
// the known uncompressed size; anything short of the stream's end throws.
std::string inflateRaw(const std::string& in, std::size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zip: inflate init");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("zip: inflate failed");
    return out;
}

// Turns the letters of a cell reference into a zero-based column, stopping at the first
// non-letter: "B7" gives 2 - 1 = 1, "AA3" gives 26 * 1 + 1 - 1 = 26, and a reference with no
// letters gives -1.
int columnIndex(const std::string& ref) {
    int col = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + (c - 'A' + 1);
    }
    return col - 1;
}

// Joins every t element under the node, so rich text split into runs reads as one string.
std::string textOf(pugi::xml_node si) {
    std::string text;
    for (pugi::xpath_node t : si.select_nodes(".//*[local-name()='t']")) text += t.node().text().get();
    return text;
}

}  // namespace

std::map<std::string, std::string> readZip(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("zip: cannot open " + path);
    const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t eocd = std::string::npos;
    // Searches backward from the last offset where the 22-byte record can start.
    for (std::size_t i = data.size() >= 22 ? data.size() - 22 : 0;; --i) {
        if (u32(data, i) == 0x06054b50) {
            eocd = i;
            break;
        }
        if (i == 0) break;
    }
    if (eocd == std::string::npos) throw std::runtime_error("zip: no end of central directory");
    const std::uint16_t entries = u16(data, eocd + 10);
    std::size_t at = u32(data, eocd + 16);
    std::map<std::string, std::string> files;
    for (std::uint16_t e = 0; e < entries; ++e) {
        if (u32(data, at) != 0x02014b50) throw std::runtime_error("zip: bad central directory");
        const std::uint16_t method = u16(data, at + 10);
        const std::uint32_t packed = u32(data, at + 20), size = u32(data, at + 24);
        const std::uint16_t nameLen = u16(data, at + 28), extraLen = u16(data, at + 30), commentLen = u16(data, at + 32);
        const std::uint32_t local = u32(data, at + 42);
        const std::string name = data.substr(at + 46, nameLen);
        // The data starts after the 30-byte local header plus that header's own name and extra
        // lengths, which can differ from the central entry's.
        const std::size_t start = local + 30 + u16(data, local + 26) + u16(data, local + 28);
        const std::string body = data.substr(start, packed);
        // Method 0 is stored as is; any other method is treated as deflate.
        files[name] = method == 0 ? body : inflateRaw(body, size);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return files;
}

std::vector<std::vector<XlsxCell>> readXlsxSheet(const std::string& path) {
    const auto files = readZip(path);
    std::vector<std::string> shared;
    if (auto it = files.find("xl/sharedStrings.xml"); it != files.end()) {
        pugi::xml_document doc;
        doc.load_string(it->second.c_str());
        for (pugi::xml_node si : doc.child("sst").children("si")) shared.push_back(textOf(si));
    }
    auto sheet = files.find("xl/worksheets/sheet1.xml");
    if (sheet == files.end()) throw std::runtime_error("xlsx: no sheet1");
    pugi::xml_document doc;
    if (!doc.load_string(sheet->second.c_str())) throw std::runtime_error("xlsx: sheet not well-formed");
    std::vector<std::vector<XlsxCell>> rows;
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
        // Row numbers are one-based and may skip, leaving empty rows in between.
        const std::size_t r = row.attribute("r").as_uint() - 1;
        if (rows.size() <= r) rows.resize(r + 1);
        for (pugi::xml_node c : row.children("c")) {
            const int col = columnIndex(c.attribute("r").value());
            if (col < 0) continue;
            auto& cells = rows[r];
            if (cells.size() <= static_cast<std::size_t>(col)) cells.resize(static_cast<std::size_t>(col) + 1);
            XlsxCell& cell = cells[static_cast<std::size_t>(col)];
            const std::string type = c.attribute("t").value();
            const std::string v = c.child("v").text().get();
            if (type == "s") {
                // Type s holds an index into the shared strings.
                cell.text = shared.at(std::stoul(v));
            } else if (type == "inlineStr") {
                cell.text = textOf(c.child("is"));
            } else if (type == "str") {
                cell.text = v;
            } else {
                cell.number = true;
                cell.text = v;
                cell.value = std::stod(v);
            }
        }
    }
    return rows;
}

}  // namespace ksc::test
