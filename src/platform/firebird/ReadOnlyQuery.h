// A read-only query on the connection: SQL text with '?' parameters bound as text,
// open, walk the rows, read columns by name. Each open runs in its own read-only,
// read-committed transaction that ends when the query closes.
#pragma once

#include "core/DataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace vrtq
{

class Connection;

class ReadOnlyQuery final : public DataSet
{
public:
    explicit ReadOnlyQuery(Connection& connection);
    ~ReadOnlyQuery() override;
    ReadOnlyQuery(const ReadOnlyQuery&) = delete;
    ReadOnlyQuery& operator=(const ReadOnlyQuery&) = delete;

    void SetSql(std::string sql);
    // Values for the '?' markers, in order, sent as text apart from the SQL.
    void SetParams(std::vector<std::string> values);

    // Runs the query; the current row is then the first. Throws DatabaseError.
    void Open();
    void Close() noexcept;
    bool Active() const;

    // Fetches every row and returns how many there are; the current row stays.
    int RecordCount();

    bool Eof() const override;
    void Next() override;
    const Field& FieldByName(std::string_view name) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vrtq
