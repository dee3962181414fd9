// The host database's queries as the window sends them, on a fixture database, and the
// dossier number taken back from the dossier list's text.
#include "HostFixture.h"

#include "core/Error.h"
#include "export/HistoryQueries.h"

#include <gmock/gmock.h>

#include <optional>

namespace vrtq::testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the window's three queries from HistoryQueries against the standard fixture and checks
// rows, order, NULL handling and bound values. OpenDossierQuery and OpenDicoQuery fill the two
// lists, OpenExportQuery selects one dossier's history, optionally narrowed to one dictionary, and
// CleDossier turns a list entry's text back into the number passed to OpenExportQuery.
class HistoryQueriesTest : public HostDatabaseTest
{
};

TEST_F(HistoryQueriesTest, DossierQueryListsJoinedDistinctNumbersInNumericOrder)
{
    ReadOnlyQuery query(Db());
    OpenDossierQuery(query);
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<bool> nameNull;
    for (; !query.Eof(); query.Next()) {
        rows.emplace_back(
            query.FieldByName("HI_DOSSIER").AsString(), query.FieldByName("NOM_DOSSIER").AsString());
        nameNull.push_back(query.FieldByName("NOM_DOSSIER").IsNull());
    }
    // Dossier 5 has three history rows, 9 none; 42 and the NULL number have no dossier row.
    using Row = std::pair<std::string, std::string>;
    // Numeric, not text, order puts 12 and 123 after 5 and 7; dossier 0 is absent because no
    // dossier row has that key, and dossier 7's NULL name reads as empty text.
    EXPECT_THAT(rows,
        ElementsAre(
            Row("1", "Alpha"), Row("5", "Essai"), Row("7", ""), Row("12", "Essai"), Row("123", "Essai")));
    EXPECT_THAT(nameNull, ElementsAre(false, false, true, false, false));
}

TEST_F(HistoryQueriesTest, DicoQueryListsDistinctDictionariesWithNullFirst)
{
    ReadOnlyQuery query(Db());
    OpenDicoQuery(query);
    std::vector<std::string> names;
    std::vector<bool> nulls;
    for (; !query.Eof(); query.Next()) {
        names.push_back(query.FieldByName("hi_dicorigine").AsString());
        nulls.push_back(query.FieldByName("hi_dicorigine").IsNull());
    }
    // NULL comes first, then the empty dictionary; the rest follow byte order, so the apostrophe
    // puts L'Histoire before Larousse, and each name appears once although Larousse is on three
    // rows.
    EXPECT_THAT(
        names, ElementsAre("", "", "Aucun", "L'Histoire", "Larousse", "M\xE9moires", "Robert", "Zola"));
    EXPECT_THAT(nulls, ElementsAre(true, false, false, false, false, false, false, false));
}

TEST_F(HistoryQueriesTest, ExportQueryTakesTheDossierAndTheDictionaryAsValues)
{
    struct Case {
        const char* name;
        std::string cleDossier;
        std::optional<std::string> dicOrigine;
        std::vector<std::string> titles; // in start order
    };
    // A nullopt dictionary means no dictionary filter, so dossier 7's row with a NULL dictionary
    // is still returned; the quote text is bound as a value and matches nothing.
    const Case cases[] = {
        { "all dictionaries, NULL included", "7", std::nullopt, { "seven" } },
        { "rows in start order", "5", std::nullopt, { "five-a", "five-b", "five-c" } },
        { "one dictionary", "5", "Larousse", { "five-a", "five-c" } },
        { "dossier 0", "0", std::nullopt, { "reference" } },
        { "an apostrophe", "12", "L'Histoire", { "twelve" } },
        { "the empty dictionary matches empty, not NULL", "123", "", { "one-two-three" } },
        { "text that would end a quoted string", "5", "x' or '1'='1", {} },
        { "no such dossier", "9", std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadOnlyQuery query(Db());
        OpenExportQuery(query, c.cleDossier, c.dicOrigine);
        std::vector<std::string> titles;
        for (; !query.Eof(); query.Next()) {
            titles.push_back(query.FieldByName("hi_titre").AsString());
            // Every column the export file needs is there.
            for (const char* column : { "hi_dicorigine", "hi_date_texte", "hi_cat", "hi_texte", "hi_image" })
                EXPECT_NO_THROW(query.FieldByName(column)) << column;
        }
        // Titles come back in start order, as five-a, five-b, five-c show despite their insertion
        // order b, a, c.
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(HistoryQueriesTest, ADossierNumberThatIsNoNumberIsRefusedAtOpen)
{
    // The dossier number is bound as a value against an integer column, so text that is no number
    // fails when the query opens.
    for (const char* cleDossier : { "", "1a" }) {
        SCOPED_TRACE(cleDossier);
        ReadOnlyQuery query(Db());
        try {
            OpenExportQuery(query, cleDossier, std::nullopt);
            ADD_FAILURE() << "the query opened";
        } catch (const DatabaseError& error) {
            EXPECT_THAT(error.what(), HasSubstr("conversion error"));
        }
    }
}

TEST(CleDossierTest, IsTheTextBeforeTheFirstCommaTrimmed)
{
    struct Case {
        std::string text;
        std::string cle;
    };
    // For example "123, Essai" gives "123"; blanks, tabs and a leading NUL are trimmed, inner
    // blanks stay as in "1 2", and only the first comma counts.
    const Case cases[] = {
        { "0 ,Dictionnaire de r\xE9"
          "f\xE9rence",
            "0" },
        { "5 , Essai", "5" }, { "12, Essai", "12" }, { "123, Essai", "123" }, { "123456, Essai", "123456" },
        { "123", "123" }, { " 5", "5" }, { "\t7", "7" },
        { std::string("\0"
                      "8",
              2),
            "8" },
        { "9", "9" }, { "  ", "" }, { "", "" }, { ", Essai", "" }, { "1 2, Essai", "1 2" },
        { "5, Essai, suite", "5" },
        { "\xA0"
          "1",
            "\xA0"
            "1" }, // a no-break space is not trimmed
    };
    // The input text is printed with any failure to tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(CleDossier(c.text), c.cle) << c.text;
}

} // namespace
} // namespace vrtq::testing
