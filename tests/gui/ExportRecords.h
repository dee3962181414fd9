// Reads a ".vrtq" file back into records, for checking what an export wrote.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrtq::test
{

// Fields appear in the order ReadExportFile reads them from each record; cat is the one fixed-size
// number, the rest are length-prefixed strings.
struct ExportRecord {
    std::string dicOrigine, dateTexte;
    std::int32_t cat = 0;
    std::string titre, texte, image;
};

inline std::vector<ExportRecord> ReadExportFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("no file " + path);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    // Reads four bytes as an unsigned little-endian number, last byte shifted in first: bytes 01
    // 00 00 00 give 1. pos never passes bytes.size(), so the subtraction cannot wrap.
    auto u32 = [&] {
        if (bytes.size() - pos < 4)
            throw std::runtime_error("truncated record");
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
        pos += 4;
        return v;
    };
    // A string is its byte length as u32 followed by that many bytes; a length beyond the
    // remaining bytes throws instead of reading short.
    auto str = [&] {
        const std::uint32_t n = u32();
        if (bytes.size() - pos < n)
            throw std::runtime_error("truncated string");
        std::string s = bytes.substr(pos, n);
        pos += n;
        return s;
    };
    std::vector<ExportRecord> records;
    // A record cut anywhere inside throws, so a file is accepted only when it ends exactly on a
    // record boundary.
    while (pos < bytes.size()) {
        ExportRecord r;
        r.dicOrigine = str();
        r.dateTexte = str();
        r.cat = static_cast<std::int32_t>(u32());
        r.titre = str();
        r.texte = str();
        r.image = str();
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace vrtq::test
