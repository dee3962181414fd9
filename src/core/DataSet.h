// The read side of a query result as the export writer and the lists see it:
// a current row, a move to the next one, and columns found by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrtq
{

class OutputStream;

// One column of the current row. NULL reads as "", 0, no bytes, and IsNull() true.
class Field
{
public:
    virtual ~Field() = default;
    virtual bool IsNull() const = 0;
    // Text as the database returns it, bytes unconverted; a blob gives its whole content,
    // an integer its decimal digits.
    virtual std::string AsString() const = 0;
    virtual std::int32_t AsInteger() const = 0;
    // Number of bytes CopyBlobTo writes.
    virtual std::uint64_t BlobSize() const = 0;
    // Writes the whole content, first byte first; nothing for NULL.
    virtual void CopyBlobTo(OutputStream& out) const = 0;
};

class DataSet
{
public:
    virtual ~DataSet() = default;
    // True when there is no current row.
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // Finds a column of the current row; letters a-z match either case.
    // Throws DatabaseError when there is no such column.
    virtual const Field& FieldByName(std::string_view name) const = 0;
};

} // namespace vrtq
