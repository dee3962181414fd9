#include "export/export_file.h"

#include "core/Error.h"
#include "export/rtf_filter.h"
#include "platform/file/FileStream.h"

#include <cstdint>
#include <string>

namespace vrtq
{

namespace
{

// The format keeps a string's count below 2^31; ImageSize takes the whole unsigned range.
constexpr std::uint64_t MaxTextBytes = 0x7FFFFFFF;
constexpr std::uint64_t MaxImageBytes = 0xFFFFFFFF;

// Passes the image through to the file while holding the field to the size it
// announced for ImageSize: a record whose count and bytes disagree is corrupt.
class ExactSizeStream final : public OutputStream
{
public:
    ExactSizeStream(OutputStream& out, std::uint64_t expected)
        : out_(out)
        , expected_(expected)
    {
    }

    void Write(const void* data, std::size_t size) override
    {
        if (size > expected_ - written_)
            throw DatabaseError("The image of a history row changed while it was exported: "
                + std::to_string(expected_) + " bytes announced, more copied");
        out_.Write(data, size);
        written_ += size;
    }

    void CheckComplete() const
    {
        if (written_ != expected_)
            throw DatabaseError("The image of a history row changed while it was exported: "
                + std::to_string(expected_) + " bytes announced, " + std::to_string(written_) + " copied");
    }

private:
    OutputStream& out_;
    std::uint64_t expected_;
    std::uint64_t written_ = 0;
};

void WriteImage(const DataSet& query, OutputStream& out)
{
    const std::uint64_t size = query.FieldByName("hi_image").BlobSize();
    if (size > MaxImageBytes)
        throw Error("An image of " + std::to_string(size) + " bytes is too large for the export file");
    WriteUInt32(out, static_cast<std::uint32_t>(size));

    // Streamed straight into the file: an image is never held in memory whole.
    const Field& image = query.FieldByName("hi_image");
    ExactSizeStream exact(out, size);
    if (!image.IsNull())
        image.CopyBlobTo(exact);
    exact.CheckComplete();
}

} // namespace

std::string ExportFileNameFor(std::string_view fileNameText)
{
    const std::size_t stop = fileNameText.find_last_of(".\\/:");
    if (stop != std::string_view::npos && fileNameText[stop] == '.')
        fileNameText = fileNameText.substr(0, stop);
    return std::string(fileNameText) + ".vrtq";
}

void WriteLengthPrefixed(OutputStream& out, std::string_view text)
{
    if (text.size() > MaxTextBytes)
        throw Error("A text of " + std::to_string(text.size()) + " bytes is too long for the export file");
    WriteUInt32(out, static_cast<std::uint32_t>(text.size()));
    if (!text.empty())
        out.Write(text.data(), text.size());
}

void WriteUInt32(OutputStream& out, std::uint32_t value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    out.Write(bytes, sizeof bytes);
}

void WriteExportRecord(const DataSet& query, OutputStream& out)
{
    WriteLengthPrefixed(out, query.FieldByName("hi_dicorigine").AsString());
    WriteLengthPrefixed(out, query.FieldByName("hi_date_texte").AsString());
    // Two's complement: the conversion to unsigned keeps the bit pattern.
    WriteUInt32(out, static_cast<std::uint32_t>(query.FieldByName("hi_cat").AsInteger()));
    WriteLengthPrefixed(out, query.FieldByName("hi_titre").AsString());
    WriteLengthPrefixed(out, StripRtfTags(query.FieldByName("hi_texte").AsString(), false, true, -1));
    WriteImage(query, out);
}

void WriteExportRecords(DataSet& query, OutputStream& out)
{
    while (!query.Eof()) {
        WriteExportRecord(query, out);
        query.Next();
    }
}

void WriteExportFile(DataSet& query, std::string_view fileNameText)
{
    FileStream file(ExportFileNameFor(fileNameText));
    WriteExportRecords(query, file);
    // Close() rather than the destructor, so that a failing last flush is reported.
    file.Close();
}

} // namespace vrtq
