// ReadOnlyQuery against a real fixture database: bound parameters, walking and counting
// rows, column names, and read-only use.
#include "HostFixture.h"

#include "core/Error.h"
#include "export/HistoryQueries.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace vrtq::testing
{
namespace
{

using ::testing::HasSubstr;

// ---- parameters: every value is text, converted by the database

struct ParamCase {
    // Exercises ReadOnlyQuery on the standard fixture: parameters bound as text and converted by
    // the database, walking and counting rows, closing and reopening, column lookup by name, and
    // refusal of writing statements. Each parameterised suite pairs a case struct with one TEST_P,
    // and PurgeProcedureTest adds a deleting procedure to the standard content for the read-only
    // checks. WholeRunTest snapshots every cell, runs the window's queries and some writing ones,
    // then reads the file back through a fresh connection and compares it with StandardCells,
    // built from the same fixture rows.
    const char* name;
    const char* sql;
    // Bound to the ? markers in order; their count must match the statement's markers.
    std::vector<std::string> params;
    std::vector<std::string> titles; // in order; unused when an error is expected
    const char* error = nullptr; // part of the DatabaseError's message
    friend void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }
};

class ParamTest : public HostDatabaseTest, public ::testing::WithParamInterface<ParamCase>
{
};

TEST_P(ParamTest, SelectsTheRowsOrFailsAtOpen)
{
    const ParamCase& c = GetParam();
    ReadOnlyQuery query(Db());
    query.SetSql(c.sql);
    query.SetParams(c.params);
    if (c.error != nullptr) {
        try {
            query.Open();
            FAIL() << "Open did not fail";
        } catch (const DatabaseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error));
        }
        // A failed Open must leave the query closed, not half open.
        EXPECT_FALSE(query.Active());
        return;
    }
    query.Open();
    EXPECT_EQ(Column(query, "hi_titre"), c.titles);
}

constexpr const char* kByDossier
    = "select hi_titre from ref_histoire where hi_dossier = ? order by hi_date_debut";
constexpr const char* kByDossierAndDictionary
    = "select hi_titre from ref_histoire where hi_dossier = ? and hi_dicorigine = ? order by hi_date_debut";
constexpr const char* kByDictionary
    = "select hi_titre from ref_histoire where hi_dicorigine = ? order by hi_date_debut";

// Text against the integer dossier column is converted by the database: "12" finds dossier 12, but
// "" and "1a" fail with a conversion error. A value count that differs from the markers is refused
// with both counts in the message.
INSTANTIATE_TEST_SUITE_P(Values, ParamTest,
    ::testing::Values(ParamCase { "TextAgainstInteger", kByDossier, { "12" }, { "twelve" } },
        ParamCase { "RowsInStartOrder", kByDossier, { "5" }, { "five-a", "five-b", "five-c" } },
        ParamCase { "Zero", kByDossier, { "0" }, { "reference" } },
        ParamCase { "NoRows", kByDossier, { "9" }, {} },
        ParamCase { "TwoParameters", kByDossierAndDictionary, { "5", "Larousse" }, { "five-a", "five-c" } },
        ParamCase { "Apostrophe", kByDictionary, { "L'Histoire" }, { "twelve" } },
        ParamCase { "QuoteInjection", kByDictionary, { "x' or '1'='1" }, {} },
        ParamCase { "EmptyTextMatchesEmptyNotNull", kByDictionary, { "" }, { "one-two-three" } },
        ParamCase { "ByteE9", kByDictionary, { "M\xE9moires" }, { "reference" } },
        ParamCase { "EmptyTextAgainstInteger", kByDossier, { "" }, {}, "conversion error" },
        ParamCase { "LettersAgainstInteger", kByDossier, { "1a" }, {}, "conversion error" },
        ParamCase { "TooFewValues", kByDossierAndDictionary, { "5" }, {}, "2 parameters but 1 values" },
        ParamCase { "TooManyValues", kByDossier, { "5", "6" }, {}, "1 parameters but 2 values" }),
    CaseName {});

// ---- walking the rows

class WalkTest : public HostDatabaseTest
{
};

TEST_F(WalkTest, RecordCountFetchesAllAndKeepsTheCurrentRow)
{
    ReadOnlyQuery query(Db());
    query.SetSql("select hi_titre from ref_histoire order by hi_date_debut");
    query.Open();
    // Open stands on the first row by start date, "one" from 1999; Next moves to "five-a".
    query.Next();
    ASSERT_EQ(query.FieldByName("hi_titre").AsString(), "five-a");
    // RecordCount fetches all 10 rows but must leave the current row where it was.
    EXPECT_EQ(query.RecordCount(), 10);
    EXPECT_EQ(query.FieldByName("hi_titre").AsString(), "five-a");
    EXPECT_EQ(query.RecordCount(), 10);
    // Collected from the second row on, so the nine titles omit "one"; after this walk the count
    // is still 10.
    EXPECT_EQ(Column(query, "hi_titre"),
        (std::vector<std::string> { "five-a", "five-b", "five-c", "twelve", "one-two-three", "seven",
            "no-dossier", "no-number", "reference" }));
    EXPECT_EQ(query.RecordCount(), 10);
}

TEST_F(WalkTest, EmptyResultIsAtEofWithCountZero)
{
    ReadOnlyQuery query(Db());
    query.SetSql("select hi_titre from ref_histoire where hi_dossier = 9");
    query.Open();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    query.Next();
    EXPECT_TRUE(query.Eof());
    // With no current row, reading a field throws rather than giving empty text.
    EXPECT_THROW(query.FieldByName("hi_titre").AsString(), DatabaseError);
}

TEST_F(WalkTest, ClosedQueryTakesNewSqlAndOpensAgain)
{
    ReadOnlyQuery query(Db());
    // A query never opened counts as at end and has no fields.
    EXPECT_TRUE(query.Eof());
    EXPECT_THROW(query.FieldByName("hi_titre"), DatabaseError);
    query.SetSql("select count(*) as n from dossier");
    query.Open();
    EXPECT_EQ(query.FieldByName("n").AsInteger(), 6);
    query.Close();
    EXPECT_FALSE(query.Active());
    EXPECT_TRUE(query.Eof());
    EXPECT_THROW(query.FieldByName("n"), DatabaseError);
    query.SetSql("select nom_dossier from dossier where cle_dossier = ?");
    query.SetParams({ "1" });
    query.Open();
    EXPECT_EQ(query.FieldByName("nom_dossier").AsString(), "Alpha");
    // Opening again runs the query afresh.
    query.Next();
    // After Next went past the single row, Open starts again at the first row.
    query.Open();
    EXPECT_EQ(query.FieldByName("nom_dossier").AsString(), "Alpha");
}

TEST_F(WalkTest, DisconnectClosesOpenQueries)
{
    // A separate connection, so disconnecting it leaves the suite's shared connection open for the
    // other tests.
    Connection connection(SettingsFor(Path()));
    connection.Connect();
    ReadOnlyQuery query(connection);
    query.SetSql("select hi_texte from ref_histoire");
    query.Open();
    connection.Disconnect();
    EXPECT_FALSE(query.Active());
    // The query keeps its SQL but its connection is gone, so reopening fails.
    EXPECT_THROW(query.Open(), DatabaseError);
}

// ---- column names

struct NameCase {
    const char* name;
    const char* asked;
    const char* found; // nullptr: no such column
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class FieldNameTest : public HostDatabaseTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(FieldNameTest, LettersMatchEitherCaseOtherBytesExactly)
{
    ReadOnlyQuery query(Db());
    // Quoted aliases keep their case and their bytes: "lower_q" in small letters, "A[1" and "#"
    // with non-letters.
    query.SetSql("select hi_dossier, 'lower' as \"lower_q\", 'bracket' as \"A[1\", 'hash' as \"#\" "
                 "from ref_histoire where hi_dossier = 12");
    query.Open();
    const NameCase& c = GetParam();
    if (c.found == nullptr) {
        try {
            query.FieldByName(c.asked);
            FAIL() << "found " << c.asked;
        } catch (const DatabaseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(std::string("\"") + c.asked + "\""));
        }
        return;
    }
    EXPECT_EQ(query.FieldByName(c.asked).AsString(), c.found);
}

// Only letters match across case: "a[1" finds "A[1", but "a{1" does not, though '{' and '[' differ
// by the same 0x20 that separates capital and small letters. A prefix, a trailing blank, the empty
// name and a column of another table are not found.
INSTANTIATE_TEST_SUITE_P(Names, FieldNameTest,
    ::testing::Values(NameCase { "SameCase", "HI_DOSSIER", "12" },
        NameCase { "SmallLetters", "hi_dossier", "12" }, NameCase { "MixedCase", "Hi_Dossier", "12" },
        NameCase { "QuotedAskedInCapitals", "LOWER_Q", "lower" },
        NameCase { "QuotedSmall", "lower_q", "lower" }, NameCase { "Bracket", "a[1", "bracket" },
        NameCase { "NoLetters", "#", "hash" }, NameCase { "BraceIsNotBracket", "a{1", nullptr },
        NameCase { "Prefix", "hi_dossie", nullptr }, NameCase { "TrailingBlank", "hi_dossier ", nullptr },
        NameCase { "Empty", "", nullptr }, NameCase { "OtherTable", "nom_dossier", nullptr }),
    CaseName {});

// ---- nothing can change the database

struct WriteCase {
    const char* name;
    const char* sql;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// The standard content plus a selectable procedure that deletes: only the transaction
// can stop that one.
class PurgeProcedureTest : public HostDatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        // Added after the standard rows, so a select through this procedure that took effect would
        // delete all ten history rows.
        SetUpWith({ "create procedure purge_history returns (n integer) as begin delete from ref_histoire; "
                    "n = row_count; suspend; end" });
    }

    static std::int32_t Count(const char* table)
    {
        ReadOnlyQuery query(Db());
        // The table name is pasted into the SQL text; only fixed names from this file are passed.
        query.SetSql(std::string("select count(*) as n from ") + table);
        query.Open();
        return query.FieldByName("n").AsInteger();
    }
};

class ReadOnlyTest : public PurgeProcedureTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(ReadOnlyTest, WritingFailsAndTheRowsStay)
{
    ReadOnlyQuery query(Db());
    query.SetSql(GetParam().sql);
    // Every statement here must fail when opened, including the ones that return rows, such as the
    // procedure select and delete ... returning.
    EXPECT_THROW(query.Open(), DatabaseError);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(Count("ref_histoire"), 10);
    EXPECT_EQ(Count("dossier"), 6);
    // Run opens a new query on the same shared connection, showing it still reads after the failed
    // write.
    EXPECT_EQ(Run("select hi_titre from ref_histoire where hi_dossier = 12", "hi_titre"),
        std::vector<std::string> { "twelve" });
}

// Plain inserts, updates and deletes, DDL, a selectable procedure that deletes, a delete that
// returns rows and a select that takes row locks.
INSTANTIATE_TEST_SUITE_P(Statements, ReadOnlyTest,
    ::testing::Values(WriteCase { "Update", "update ref_histoire set hi_titre = 'changed'" },
        WriteCase { "Delete", "delete from ref_histoire" },
        WriteCase { "Insert", "insert into dossier (cle_dossier, nom_dossier) values (99, 'x')" },
        WriteCase { "DeletingProcedure", "select n from purge_history" },
        WriteCase { "DeleteReturning", "delete from ref_histoire where hi_dossier = 12 returning hi_titre" },
        WriteCase { "Ddl", "drop table dossier" },
        WriteCase { "SelectWithLock", "select hi_titre from ref_histoire with lock" }),
    CaseName {});

// ---- a whole run leaves the file as it was

// Every column of every row, NULL told apart from the empty text.
std::vector<std::string> Snapshot(Connection& connection)
{
    std::vector<std::string> cells;
    ReadOnlyQuery query(connection);
    // One query object serves both tables; it is closed after each before the next SetSql.
    for (const char* sql : { "select * from dossier order by cle_dossier",
             "select * from ref_histoire order by hi_date_debut" }) {
        query.SetSql(sql);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // Column names of both tables; for each row the other table's names throw and are
            // skipped, so a dossier row gives two cells and a history row eight, in this order.
            for (const char* name : { "cle_dossier", "nom_dossier", "hi_dossier", "hi_dicorigine",
                     "hi_date_texte", "hi_cat", "hi_titre", "hi_texte", "hi_image", "hi_date_debut" }) {
                try {
                    const Field& field = query.FieldByName(name);
                    // "<null>" keeps NULL apart from empty text, as for dossier 123's empty
                    // dictionary.
                    cells.push_back(field.IsNull() ? "<null>" : field.AsString());
                } catch (const DatabaseError&) {
                    // the other table's column
                }
            }
        }
        query.Close();
    }
    return cells;
}

std::vector<std::string> StandardCells()
{
    std::vector<std::string> cells;
    // Turns an optional into the text Snapshot reads: "<null>" when empty, strings as they are,
    // numbers through std::to_string.
    const auto cell = [](const auto& value) -> std::string {
        if (!value)
            return "<null>";
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
            return *value;
        else
            return std::to_string(*value);
    };
    for (const auto& row : StandardDossiers()) {
        cells.push_back(std::to_string(row.cle_dossier));
        cells.push_back(cell(row.nom_dossier));
    }
    auto history = StandardHistory();
    // Same order as Snapshot's order by hi_date_debut; every start in the standard rows differs,
    // so the order is unique.
    std::sort(history.begin(), history.end(),
        [](const auto& a, const auto& b) { return *a.hi_date_debut < *b.hi_date_debut; });
    // The start is rewritten as the timestamp reads back: "2001-01-02 00:00:00" becomes "02" + "/"
    // + "01" + "/" + "2001" + " 00:00:00", that is "02/01/2001 00:00:00"; columns the standard
    // rows leave unset come out as "<null>".
    for (const auto& row : history) {
        const std::string& start = *row.hi_date_debut; // YYYY-MM-DD HH:MM:SS
        for (const std::string& value :
            { cell(row.hi_dossier), cell(row.hi_dicorigine), cell(row.hi_date_texte), cell(row.hi_cat),
                cell(row.hi_titre), cell(row.hi_texte), cell(row.hi_image),
                start.substr(8, 2) + "/" + start.substr(5, 2) + "/" + start.substr(0, 4) + start.substr(10) })
            cells.push_back(value);
    }
    return cells;
}

class WholeRunTest : public PurgeProcedureTest
{
};

TEST_F(WholeRunTest, FixtureRowsReadBackAndStayAfterARun)
{
    // Fails early if the fixture does not read back exactly, so the final comparison can only fail
    // on a changed file.
    ASSERT_EQ(Snapshot(Db()), StandardCells());
    // The window's queries, then the writing ones, which fail.
    const std::function<void(ReadOnlyQuery&)> runs[] = {
        OpenDossierQuery,
        OpenDicoQuery,
        [](ReadOnlyQuery& query) { OpenExportQuery(query, "5", "Larousse"); },
        [](ReadOnlyQuery& query) {
            query.SetSql("select n from purge_history");
            query.Open();
        },
        [](ReadOnlyQuery& query) {
            query.SetSql("delete from dossier");
            query.Open();
        },
    };
    for (const auto& open : runs) {
        ReadOnlyQuery query(Db());
        try {
            open(query);
            // Forces a fetch of every row before the walk.
            query.RecordCount();
            for (; !query.Eof(); query.Next()) { }
        } catch (const DatabaseError&) {
            // the writing ones
        }
    }
    // Dropped before a new attach reads the file back.
    Db().Disconnect();
    Connection fresh(SettingsFor(Path()));
    fresh.Connect();
    EXPECT_EQ(Snapshot(fresh), StandardCells());
    fresh.Disconnect();
    // Reconnects the shared connection so the suite ends as it began and TearDownTestSuite finds
    // it open.
    Db().Connect();
}

} // namespace
} // namespace vrtq::testing
