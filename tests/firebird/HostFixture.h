// Fixture databases for the database layer's tests: made in the test folder under a name
// of this process, so that tests running side by side never share a file.
#pragma once

#include "FixtureDb.h"
#include "platform/firebird/Connection.h"
#include "platform/firebird/ReadOnlyQuery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vrtq::testing
{

inline std::string TempPath(const std::string& stem)
{
    return std::string(VRTQ_TEST_TMPDIR) + "/" + stem + "-" + std::to_string(::getpid()) + ".fdb";
}

inline fixtures::HistoryRow History(std::optional<std::int32_t> dossier,
    std::optional<std::string> dictionary, std::string title, std::string start)
{
    fixtures::HistoryRow row;
    row.hi_dossier = dossier;
    row.hi_dicorigine = std::move(dictionary);
    row.hi_titre = std::move(title);
    row.hi_date_debut = std::move(start);
    return row;
}

// The host tables with a small, known content: dossiers with and without history rows,
// history rows without a dossier, NULL and empty dictionaries, an apostrophe, a byte 0xE9.
inline std::vector<fixtures::DossierRow> StandardDossiers()
{
    return { { 1, "Alpha" }, { 5, "Essai" }, { 7, std::nullopt }, { 9, "Sans histoire" }, { 12, "Essai" },
        { 123, "Essai" } };
}

inline std::vector<fixtures::HistoryRow> StandardHistory()
{
    return {
        History(5, "Robert", "five-b", "2001-01-02 00:00:00"),
        History(5, "Larousse", "five-a", "2001-01-01 00:00:00"),
        History(5, "Larousse", "five-c", "2001-01-03 00:00:00"),
        History(1, "Larousse", "one", "1999-05-05 00:00:00"),
        History(12, "L'Histoire", "twelve", "2002-02-02 00:00:00"),
        History(123, "", "one-two-three", "2003-03-03 00:00:00"),
        History(7, std::nullopt, "seven", "2004-04-04 00:00:00"),
        History(42, "Zola", "no-dossier", "2005-05-05 00:00:00"),
        History(std::nullopt, "Aucun", "no-number", "2006-06-06 00:00:00"),
        History(0, "M\xE9moires", "reference", "2007-07-07 00:00:00"),
    };
}

// Settings that reach `path` with the password the program would use.
inline ConnectionSettings SettingsFor(const std::string& path)
{
    ConnectionSettings settings;
    settings.database = path;
    settings.password = PasswordSetting();
    return settings;
}

// Names a TEST_P instance after the `name` of its case.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const
    {
        return testCase.param.name;
    }
};

// A fixture file made once per test suite and a connection to it.
class HostDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWith({}); }

    // The standard content, then `extraSql` run on it.
    static void SetUpWith(std::initializer_list<const char*> extraSql)
    {
        auto db = fixtures::FixtureDb::Create(TempPath("host"));
        db.AddDossiers(StandardDossiers());
        db.AddHistory(StandardHistory());
        for (const char* sql : extraSql)
            db.Execute(sql);
        Attach(db);
    }

    // Detaches the fixture builder, then connects the suite's connection to its file.
    static void Attach(fixtures::FixtureDb& db)
    {
        path_ = db.Path();
        db.Close();
        connection_ = std::make_unique<Connection>(SettingsFor(path_));
        connection_->Connect();
    }

    static void TearDownTestSuite()
    {
        connection_.reset();
        std::filesystem::remove(path_);
    }

    static Connection& Db() { return *connection_; }
    static const std::string& Path() { return path_; }

    // The column's value in every row from the current one on, as text.
    static std::vector<std::string> Column(ReadOnlyQuery& query, const char* name)
    {
        std::vector<std::string> values;
        for (; !query.Eof(); query.Next())
            values.push_back(query.FieldByName(name).AsString());
        return values;
    }

    static std::vector<std::string> Run(
        const std::string& sql, const char* name, std::vector<std::string> params = {})
    {
        ReadOnlyQuery query(Db());
        query.SetSql(sql);
        query.SetParams(std::move(params));
        query.Open();
        return Column(query, name);
    }

private:
    static inline std::string path_;
    static inline std::unique_ptr<Connection> connection_;
};

} // namespace vrtq::testing
