// An in-memory export query: rows of optional values, columns named in capitals
// as Firebird reports them, plus hooks for rows that fail or change while read.
#pragma once

#include "core/DataSet.h"
#include "core/Error.h"
#include "core/OutputStream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrtq::test
{

// An unset member is a NULL column. FakeDataSet turns the six columns into fields in the order of
// its Names table.
struct FakeRow {
    std::optional<std::string> dicOrigine {};
    std::optional<std::string> dateTexte {};
    std::optional<std::int32_t> cat {};
    std::optional<std::string> titre {};
    std::optional<std::string> texte {};
    std::optional<std::string> image {};
    // BlobSize() of hi_image when it should disagree with the bytes copied.
    std::optional<std::uint64_t> announcedImageSize {};
    // Looking this column up throws DatabaseError.
    std::string failingColumn {};
};

// A field holds bytes, a number, or neither, and neither means NULL.
class FakeField final : public Field
{
public:
    FakeField() = default;
    FakeField(std::optional<std::string> bytes, std::optional<std::uint64_t> announcedSize = {})
        : bytes_(std::move(bytes))
        , announcedSize_(announcedSize)
    {
    }
    explicit FakeField(std::optional<std::int32_t> number)
        : number_(number)
    {
    }

    bool IsNull() const override { return !bytes_ && !number_; }
    std::string AsString() const override
    {
        // Bytes come before a number, and a NULL field reads as an empty string.
        return bytes_ ? *bytes_ : number_ ? std::to_string(*number_) : std::string();
    }
    std::int32_t AsInteger() const override { return number_.value_or(0); }
    // A set announced size overrides the real length, so a test can make BlobSize say 9 while
    // CopyBlobTo writes 4 bytes.
    std::uint64_t BlobSize() const override { return announcedSize_.value_or(bytes_ ? bytes_->size() : 0); }
    void CopyBlobTo(OutputStream& out) const override
    {
        // A NULL or empty blob writes nothing, so Write is never called here with zero bytes.
        if (bytes_ && !bytes_->empty())
            out.Write(bytes_->data(), bytes_->size());
    }

private:
    std::optional<std::string> bytes_;
    std::optional<std::int32_t> number_;
    std::optional<std::uint64_t> announcedSize_;
};

class FakeDataSet final : public DataSet
{
public:
    explicit FakeDataSet(const std::vector<FakeRow>& rows)
    {
        for (const FakeRow& row : rows) {
            // The order must match Names, because FieldByName returns the field at the index of
            // the matching name.
            rows_.push_back({ {
                FakeField(row.dicOrigine),
                FakeField(row.dateTexte),
                FakeField(row.cat),
                FakeField(row.titre),
                FakeField(row.texte),
                FakeField(row.image, row.announcedImageSize),
            } });
            // Parallel to rows_: failing_[i] names the column that throws on row i, and is empty
            // for none.
            failing_.push_back(row.failingColumn);
        }
    }

    bool Eof() const override { return current_ >= rows_.size(); }
    // Next at the end does nothing, so the query stays at Eof.
    void Next() override
    {
        if (!Eof())
            ++current_;
    }
    // The failing check runs only after the name matches a column, so an unknown name is reported
    // as unknown even on a failing row. Messages carry the name as the caller spelled it.
    const Field& FieldByName(std::string_view name) const override
    {
        if (Eof())
            throw DatabaseError("No current row");
        for (std::size_t column = 0; column < Names.size(); ++column) {
            if (!SameName(Names[column], name))
                continue;
            if (SameName(failing_[current_], name))
                throw DatabaseError("Cannot read " + std::string(name));
            return rows_[current_][column];
        }
        throw DatabaseError("Unknown column " + std::string(name));
    }

    // Equals the row count once the query is at Eof.
    std::size_t CurrentRow() const { return current_; }

private:
    static constexpr std::array<std::string_view, 6> Names
        = { "HI_DICORIGINE", "HI_DATE_TEXTE", "HI_CAT", "HI_TITRE", "HI_TEXTE", "HI_IMAGE" };

    // Only ASCII letters are folded, and bytes of 0x80 and above must match exactly.
    static bool SameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    }

    std::vector<std::array<FakeField, 6>> rows_;
    std::vector<std::string> failing_;
    std::size_t current_ = 0;
};

// Takes the first `limit` bytes, then fails like a full disk.
class FailingStream final : public OutputStream
{
public:
    explicit FailingStream(std::size_t limit)
        : limit_(limit)
    {
    }
    void Write(const void* data, std::size_t size) override
    {
        // bytes_ never grows past limit_, so the subtraction cannot wrap. With limit 5, writes of
        // 3 then 4 take 3 then 2 bytes, and the second write throws. A zero-size write never
        // throws.
        const std::size_t taken = std::min(size, limit_ - bytes_.size());
        bytes_.append(static_cast<const char*>(data), taken);
        if (taken < size)
            throw WriteError();
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::size_t limit_;
    std::string bytes_;
};

// "02 00 00 00 41 42" as bytes.
inline std::string FromHex(std::string_view hex)
{
    std::string bytes;
    // Spaces are skipped and each two digits make one byte. A lone last digit is dropped by the
    // loop condition.
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// Bytes as "02 00 00 00 41 42", so that a failed comparison shows where the record differs.
inline std::string ToHex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The separator goes only between bytes, so no bytes gives an empty string.
        if (!hex.empty())
            hex.push_back(' ');
        hex.push_back(Digits[b >> 4]);
        hex.push_back(Digits[b & 0x0F]);
    }
    return hex;
}

} // namespace vrtq::test
