// The main window on real fixture databases: start-up through the registry and the
// connection, the two lists, the dictionary list's enabled state, the export command.
#include "ExportRecords.h"
#include "FakeDialogs.h"
#include "FixtureDb.h"
#include "OtherProcess.h"
#include "Unit1.h"
#include "UserRegFile.h"
#include "gui/Application.h"
#include "gui/QtText.h"
#include "gui/TComboBox.h"
#include "gui/TFileNameEdit.h"
#include "platform/process/Process.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vrtq;
using vrtq::fixtures::DossierRow;
using vrtq::fixtures::HistoryRow;
using vrtq::test::FakeDialogs;
using vrtq::test::ShownDialog;

namespace fs = std::filesystem;

namespace
{

// dossier, dictionary and text may be nullopt, giving NULL columns; text defaults to NULL.
HistoryRow Row(std::optional<std::int32_t> dossier, std::optional<std::string> dictionary, std::string title,
    std::string start, std::optional<std::string> text = std::nullopt)
{
    HistoryRow row;
    row.hi_dossier = dossier;
    row.hi_dicorigine = std::move(dictionary);
    row.hi_titre = std::move(title);
    row.hi_date_debut = std::move(start);
    row.hi_texte = std::move(text);
    return row;
}

// Dossiers 5, 7 (no name), 12 and 123; dossier 42 has history rows but no dossier row.
std::vector<DossierRow> Dossiers()
{
    // Dossier 9 has no history row; the list test expects only dossiers with history after the
    // fixed entry.
    return { { 5, "Essai" }, { 7, std::nullopt }, { 12, "Essai" }, { 123, "Essai" }, { 9, "Sans histoire" } };
}

std::vector<HistoryRow> History()
{
    // Dossier 5's rows are listed out of date order, so an export sorted by start date gives 5a,
    // 5b, 5c, 5-empty, 5-null, 5-apostrophe; they also cover an RTF text, an empty and a NULL
    // dictionary, and a quote in a dictionary name.
    return {
        Row(5, "Robert", "5b", "2001-01-02 00:00:00", "{\\rtf1 caf\\'e9\\par cr\\'e8me}"),
        Row(5, "Larousse", "5a", "2001-01-01 00:00:00"),
        Row(5, "Larousse", "5c", "2001-01-03 00:00:00"),
        Row(5, "", "5-empty", "2001-01-04 00:00:00"),
        Row(5, std::nullopt, "5-null", "2001-01-05 00:00:00"),
        Row(5, "L'Histoire", "5-apostrophe", "2001-01-06 00:00:00"),
        Row(7, "Robert", "7", "2002-01-01 00:00:00"),
        Row(12, "Robert", "12", "2003-01-01 00:00:00"),
        Row(123, "Robert", "123", "2003-06-01 00:00:00"),
        Row(42, "Zola", "42", "2004-01-01 00:00:00"),
        Row(0, "M\xE9moires", "0", "2005-01-01 00:00:00"),
    };
}

// The file's bytes, or nullopt when there is none.
std::optional<std::string> Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The whole file is read as raw bytes, so two results compare byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowOnDatabase : public ::testing::Test
{
protected:
    // Each test gets its own folder, named from the process id and the test name, and WINEPREFIX
    // points inside it, so the registry file read at start is the one the test writes.
    void SetUp() override
    {
        dir_ = fs::path(VRTQ_TEST_TMPDIR)
            / ("window-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run with the same name may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        prefix_ = (dir_ / "prefix").string();
        ::setenv("WINEPREFIX", prefix_.c_str(), 1);
    }
    void TearDown() override
    {
        // The window is freed before the folder, with the database it may still use, is removed.
        form_.reset();
        fs::remove_all(dir_);
    }

    std::string DatabasePath() const { return (dir_ / "base.fdb").string(); }

    void MakeDatabase(const std::vector<DossierRow>& dossiers, const std::vector<HistoryRow>& history)
    {
        MakeDatabaseAt(DatabasePath(), dossiers, history);
    }
    static void MakeDatabaseAt(const std::string& path, const std::vector<DossierRow>& dossiers,
        const std::vector<HistoryRow>& history)
    {
        auto db = fixtures::FixtureDb::Create(path);
        db.AddDossiers(dossiers);
        db.AddHistory(history);
        db.Close(); // one process at a time for the embedded engine, one attachment here
    }
    void PointRegistryAt(const std::string& path)
    {
        // Writes user.reg under the test's prefix with the database path value.
        fixtures::WriteUserReg(prefix_, fixtures::DatabasePathBody(path));
    }

    // What the program gives the window: the password it read at start.
    static ConnectionSettings StartSettings()
    {
        ConnectionSettings settings;
        settings.password = PasswordSetting();
        return settings;
    }
    // Creates the window as the program does; the test owns it.
    TForm1& Create(ConnectionSettings settings = StartSettings())
    {
        // CreateForm gives a TForm pointer; it is re-owned as TForm1 so the test can reach the
        // window's members, and the previous window is destroyed.
        auto form = CreateForm<TForm1>(application_, std::move(settings));
        form_.reset(static_cast<TForm1*>(form.release()));
        return *form_;
    }
    TForm1& StartOn(const std::vector<DossierRow>& dossiers, const std::vector<HistoryRow>& history)
    {
        MakeDatabase(dossiers, history);
        PointRegistryAt(DatabasePath());
        TForm1& form = Create();
        // Each start on a good database must show no dialog.
        EXPECT_TRUE(dialogs_.shown.empty());
        return form;
    }

    static std::vector<std::string> Entries(const TComboBox& list)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < list.count(); ++i)
            entries.push_back(FromQString(list.itemText(i)));
        return entries;
    }
    // Picks an entry from the drop-down part, as the user does.
    static void Choose(TComboBox& list, int index)
    {
        list.setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted here as the window would receive it.
        emit list.activated(index);
    }
    static void Type(TComboBox& list, const QString& text)
    {
        // Selects and deletes the current text first, so the typed text replaces it rather than
        // adding to it.
        list.lineEdit()->selectAll();
        list.lineEdit()->del();
        // With nothing to type, keyClicks sends no key, so textEdited is emitted by hand with the
        // empty text.
        if (text.isEmpty())
            emit list.lineEdit()->textEdited(QString());
        else
            QTest::keyClicks(list.lineEdit(), text);
    }
    std::string Export(TForm1& form, const std::string& name = "sortie.txt")
    {
        const std::string output = (dir_ / name).string();
        form.FileNameEdit->Edit()->setText(NativeToQString(output));
        form.BtExport->click();
        // The program writes under the typed name with its extension changed: "sortie.txt" becomes
        // "sortie.vrtq" in the test folder.
        return (dir_ / fs::path(name).replace_extension(".vrtq")).string();
    }
    static std::vector<std::string> Titles(const std::string& file)
    {
        std::vector<std::string> titles;
        for (const auto& record : test::ReadExportFile(file))
            titles.push_back(record.titre);
        return titles;
    }

    // dialogs_ is declared before application_, which holds a reference to it; form_ is last, so
    // it is destroyed first.
    fs::path dir_;
    std::string prefix_;
    FakeDialogs dialogs_;
    TApplication application_ { QStringLiteral("exportdico"), dialogs_ };
    std::unique_ptr<TForm1> form_;
};

} // namespace

TEST_F(WindowOnDatabase, AFailedConnectShowsBaseInconnueAndClosesBeforeAnyQuery)
{
    MakeDatabase(Dossiers(), History());
    struct Case {
        const char* name;
        // An empty body means no user.reg is written for the case, not a file with nothing in it.
        std::string userRegBody; // empty: no user.reg at all
        std::string clientLibrary = kDefaultClientLibrary;
    };
    const std::string key = "[Software\\\\Tormivex\\\\Path] 1700000000\n";
    const Case cases[] = {
        { "no registry file", "" },
        { "no key",
            "[Software\\\\Autre] 1700000000\n\"PathFileNameBdd\"=" + fixtures::WineQuoted(DatabasePath())
                + "\n" },
        { "key without the value", key + "\"Autre\"=\"x\"\n" },
        { "empty value", key + "\"PathFileNameBdd\"=\"\"\n" },
        { "path that names no database", fixtures::DatabasePathBody((dir_ / "absent.fdb").string()) },
        { "expandable string, not expanded", key + "\"PathFileNameBdd\"=str(2):\"%APPDATA%\\\\base.fdb\"\n" },
        // Cut at the NUL, the path would name the good database.
        { "NUL inside the path", fixtures::DatabasePathBody(DatabasePath() + std::string("\0.autre", 7)) },
        { "client library that cannot be loaded", fixtures::DatabasePathBody(DatabasePath()),
            "libfbclient-absent.so.9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deletes the prefix so a case without a registry file does not see the previous case's
        // file.
        fs::remove_all(prefix_);
        if (!c.userRegBody.empty())
            fixtures::WriteUserReg(prefix_, c.userRegBody);
        dialogs_.shown.clear();
        ConnectionSettings settings = StartSettings();
        settings.clientLibrary = c.clientLibrary;
        TForm1& form = Create(settings);

        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].kind, ShownDialog::Information);
        EXPECT_EQ(dialogs_.shown[0].text, QStringLiteral("Base inconnue"));
        EXPECT_EQ(dialogs_.shown[0].title, QStringLiteral("exportdico"));
        // The window asks to close but is still owned by the test, so its state can be checked.
        EXPECT_TRUE(form.CloseRequested());
        EXPECT_FALSE(form.ConnexionBase); // freed by the close handler
        EXPECT_EQ(form.ComboBoxDossier->count(), 0); // no list query ran
        // No list fill ran, so the list keeps the text it was created with.
        EXPECT_EQ(form.ComboBoxDossier->currentText(), QStringLiteral("ComboBoxDossier"));
    }
}

TEST_F(WindowOnDatabase, ARegistryValueOfAnotherTypeEndsTheStartWithTheErrorReport)
{
    MakeDatabase(Dossiers(), History());
    fixtures::WriteUserReg(
        prefix_, "[Software\\\\Tormivex\\\\Path] 1700000000\n\"PathFileNameBdd\"=dword:0000000a\n");
    // A dword value is a type error, not a missing value: OK gives kExitAfterStartError, Cancel 0.
    for (const auto& [ok, status] : { std::pair { true, kExitAfterStartError }, std::pair { false, 0 } }) {
        dialogs_.shown.clear();
        dialogs_.errorAnswers = { ok };
        const int exitStatus
            = application_.Run([&] { return CreateForm<TForm1>(application_, StartSettings()); });
        EXPECT_EQ(exitStatus, status);
        ASSERT_EQ(dialogs_.shown.size(), 1u); // no "Base inconnue"
        EXPECT_EQ(dialogs_.shown[0].kind, ShownDialog::ErrorReport);
        EXPECT_TRUE(dialogs_.shown[0].text.startsWith(
            QStringLiteral("Invalid registry data type: \"PathFileNameBdd\".\n\n")));
    }
}

TEST_F(WindowOnDatabase, ListsHoldTheFixedEntriesThenTheDatabaseRows)
{
    TForm1& form = StartOn(Dossiers(), History());
    // Each number is padded to two characters before the comma, so 123 is not padded; a NULL name
    // leaves nothing after ", "; dossier 42 has no dossier row and is absent.
    EXPECT_EQ(Entries(*form.ComboBoxDossier),
        (std::vector<std::string> { "0 ,Dictionnaire de r\xE9"
                                    "f\xE9rence",
            "5 , Essai", "7 , ", "12, Essai", "123, Essai" }));
    // NULL first, as the database orders it; the empty text of a NULL and of '' both show as empty.
    EXPECT_EQ(Entries(*form.ComboBoxDico),
        (std::vector<std::string> {
            "Tous", "", "", "L'Histoire", "Larousse", "M\xE9moires", "Robert", "Zola" }));
    EXPECT_EQ(form.ComboBoxDossier->ItemIndex(), 0);
    EXPECT_EQ(form.ComboBoxDossier->Text(),
        "0 ,Dictionnaire de r\xE9"
        "f\xE9rence");
    EXPECT_EQ(form.ComboBoxDico->ItemIndex(), 0);
    EXPECT_EQ(form.ComboBoxDico->Text(), "Tous");
    EXPECT_TRUE(form.ComboBoxDico->isEnabled());
    ASSERT_TRUE(form.ConnexionBase);
    EXPECT_TRUE(form.ConnexionBase->Connected());
}

// The spaces around the path are kept: the registry text is the database name as written.
TEST_F(WindowOnDatabase, TheRegistryTextIsTheDatabaseNameWhole)
{
    MakeDatabase(Dossiers(), History());
    const std::string padded = " " + DatabasePath() + " ";
    PointRegistryAt(padded);
    TForm1& form = Create();
    ASSERT_TRUE(form.ConnexionBase);
    EXPECT_EQ(form.ConnexionBase->Settings().database, padded);
}

TEST_F(WindowOnDatabase, ADatabaseInAnAccentedFolderOpens)
{
    const std::string path = (dir_ / "Données" / "base.fdb").string();
    fs::create_directories(dir_ / "Données");
    MakeDatabaseAt(path, Dossiers(), History());
    PointRegistryAt(path);
    // Wine writes what is not ASCII as UTF-16 escapes.
    ASSERT_NE(Contents(fs::path(prefix_) / "user.reg")->find("Donn\\x00e9es"), std::string::npos);

    TForm1& form = Create();
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_TRUE(form.ConnexionBase);
    EXPECT_EQ(form.ConnexionBase->Settings().database, path);
    // Four dossiers with history plus the fixed entry give five entries.
    EXPECT_EQ(form.ComboBoxDossier->count(), 5);
}

TEST_F(WindowOnDatabase, AnExportLandsUnderTheNameAsTypedOrChosen)
{
    TForm1& form = StartOn(Dossiers(), History());
    Choose(*form.ComboBoxDossier, 1);
    // Dossier 5's export under a plain name; every later case must produce the same bytes.
    const auto reference = Contents(Export(form, "reference.txt"));
    ASSERT_TRUE(reference);
    fs::create_directory(dir_ / "Résultats");

    struct Case {
        const char* name;
        std::string typed; // relative to the test's folder
        bool browse; // chosen in the open-file dialog instead of typed
        fs::path file;
    };
    const Case cases[] = {
        { "accented folder and name", "Résultats/été.txt", false, dir_ / "Résultats" / "été.vrtq" },
        { "beyond Windows-1252", "Ωmega", false, dir_ / "Ωmega.vrtq" },
        { "chosen with the browse button", "日本", true, dir_ / "日本.vrtq" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.shown.clear();
        const QString name = NativeToQString((dir_ / c.typed).string());
        if (c.browse) {
            form.FileNameEdit->Edit()->clear();
            dialogs_.fileAnswers = { name };
            // The fake dialog returns the queued name and the program takes it from there instead
            // of from typing.
            form.FileNameEdit->Button()->click();
        } else {
            form.FileNameEdit->Edit()->setText(name);
        }
        form.BtExport->click();
        EXPECT_EQ(dialogs_.Texts(ShownDialog::ErrorReport), std::vector<QString> {});
        EXPECT_EQ(Contents(c.file), reference);
    }
    // Each export has a file of its own: no name was changed into another.
    std::set<fs::path> files;
    // Collects every .vrtq in the folder tree; an exact set shows no name was changed into
    // another.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        if (entry.path().extension() == ".vrtq")
            files.insert(entry.path());
    EXPECT_EQ(files,
        (std::set<fs::path> { dir_ / "reference.vrtq", dir_ / "Résultats" / "été.vrtq", dir_ / "Ωmega.vrtq",
            dir_ / "日本.vrtq" }));
}

// The host program's old record versions (rows updated, rows deleted) are left for it to
// collect: starting and exporting change no page but the header and the transaction
// inventory, which every transaction touches.
TEST_F(WindowOnDatabase, StartAndExportRewriteNoPageOfTheData)
{
    MakeDatabase(Dossiers(), History());
    {
        // Updates and deletes before the window starts leave old record versions in the file.
        auto db = fixtures::FixtureDb::Open(DatabasePath());
        db.Execute("update ref_histoire set hi_titre = hi_titre || '+', hi_texte = 'nouveau' "
                   "where hi_dossier in (5, 12)");
        db.Execute("delete from ref_histoire where hi_dossier in (7, 42)");
        db.Close();
    }
    // Taken after the fixture has closed, so the bytes are what is on disk.
    const auto before = Contents(DatabasePath());
    ASSERT_TRUE(before);

    PointRegistryAt(DatabasePath());
    TForm1& form = Create();
    ASSERT_TRUE(dialogs_.shown.empty());
    Choose(*form.ComboBoxDossier, 1);
    EXPECT_EQ(Titles(Export(form)).size(), 6u);
    Choose(*form.ComboBoxDossier, 0);
    EXPECT_EQ(Titles(Export(form, "reference.txt")).size(), 1u);
    form.Close(); // detaches: the engine writes back what it changed
    const auto after = Contents(DatabasePath());
    ASSERT_TRUE(after);

    constexpr unsigned char kHeaderPage = 1;
    constexpr unsigned char kTransactionInventoryPage = 3;
    // Page size is a 16-bit little-endian number at bytes 16 and 17 of the header: bytes 00 10
    // give 4096.
    const std::size_t pageSize = static_cast<unsigned char>((*before)[16])
        | static_cast<std::size_t>(static_cast<unsigned char>((*before)[17])) << 8;
    // Keeps a zero or garbage size from making the page loop below step by nothing.
    ASSERT_GE(pageSize, 1024u);
    // Same size: no page was added.
    ASSERT_EQ(after->size(), before->size());
    for (std::size_t at = 0; at < before->size(); at += pageSize) {
        // The first byte of each page gives its type; only header and transaction inventory pages
        // may change.
        const auto type = static_cast<unsigned char>((*before)[at]);
        if (type == kHeaderPage || type == kTransactionInventoryPage)
            continue;
        EXPECT_TRUE(before->compare(at, pageSize, *after, at, pageSize) == 0)
            << "page " << at / pageSize << " of type " << int(type) << " was rewritten";
    }
}

TEST_F(WindowOnDatabase, AnEmptyHistoryGivesOnlyTheFixedEntries)
{
    // No history at all leaves both lists with only their fixed first entry.
    TForm1& form = StartOn(Dossiers(), {});
    EXPECT_EQ(Entries(*form.ComboBoxDossier),
        (std::vector<std::string> { "0 ,Dictionnaire de r\xE9"
                                    "f\xE9rence" }));
    EXPECT_EQ(Entries(*form.ComboBoxDico), (std::vector<std::string> { "Tous" }));
    EXPECT_EQ(form.ComboBoxDossier->ItemIndex(), 0);
    EXPECT_EQ(form.ComboBoxDico->ItemIndex(), 0);
}

TEST_F(WindowOnDatabase, DictionaryListIsEnabledOnlyWhileTheReferenceEntryIsSelected)
{
    TForm1& form = StartOn(Dossiers(), History());
    Choose(*form.ComboBoxDico, 4); // Larousse
    Choose(*form.ComboBoxDossier, 2);
    EXPECT_FALSE(form.ComboBoxDico->isEnabled());
    // Disabling the dictionary list keeps its choice.
    EXPECT_EQ(form.ComboBoxDico->ItemIndex(), 4); // kept while disabled
    EXPECT_EQ(form.ComboBoxDico->Text(), "Larousse");
    Choose(*form.ComboBoxDossier, 0);
    EXPECT_TRUE(form.ComboBoxDico->isEnabled());
    EXPECT_EQ(form.ComboBoxDico->ItemIndex(), 4);
    // A typed text that only starts like the reference entry selects no entry, and the dictionary
    // list is disabled again.
    Type(*form.ComboBoxDossier, QStringLiteral("0 ,Dictionnaire"));
    EXPECT_EQ(form.ComboBoxDossier->ItemIndex(), -1);
    EXPECT_FALSE(form.ComboBoxDico->isEnabled());
}

TEST_F(WindowOnDatabase, ExportTakesTheDossierFromTheListTextAndTheDictionaryFromItsIndex)
{
    TForm1& form = StartOn(Dossiers(), History());
    struct Case {
        const char* name;
        // dossierEntry chooses a list entry; -1 means dossierText is typed instead.
        int dossierEntry; // -1: type dossierText
        QString dossierText;
        int dicoEntry; // -1: type dicoText
        QString dicoText;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        { "reference entry gives dossier 0", 0, {}, 0, {}, { "0" } },
        { "dossier 7", 2, {}, 0, {}, { "7" } },
        { "dossier 12", 3, {}, 0, {}, { "12" } },
        { "dossier 123", 4, {}, 0, {}, { "123" } },
        { "typed 123", -1, QStringLiteral("123"), 0, {}, { "123" } },
        { "typed blank then 5, all dictionaries in date order", -1, QStringLiteral(" 5"), 0, {},
            { "5a", "5b", "5c", "5-empty", "5-null", "5-apostrophe" } },
        { "typed dossier without an entry", -1, QStringLiteral("42"), 0, {}, { "42" } },
        { "typed dictionary matching no entry: no restriction", -1, QStringLiteral("5"), -1,
            QStringLiteral("Inconnu"), { "5a", "5b", "5c", "5-empty", "5-null", "5-apostrophe" } },
        { "dictionary chosen", -1, QStringLiteral("5"), 4, {}, { "5a", "5c" } },
        { "dictionary with an apostrophe", -1, QStringLiteral("5"), 3, {}, { "5-apostrophe" } },
        { "empty dictionary entry: NULL rows do not match", -1, QStringLiteral("5"), 1, {}, { "5-empty" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first returns to entry 0, which enables the dictionary list so it can be set,
        // then sets the dossier.
        Choose(*form.ComboBoxDossier, 0);
        if (c.dicoEntry >= 0)
            Choose(*form.ComboBoxDico, c.dicoEntry);
        else
            Type(*form.ComboBoxDico, c.dicoText);
        if (c.dossierEntry >= 0)
            Choose(*form.ComboBoxDossier, c.dossierEntry);
        else
            Type(*form.ComboBoxDossier, c.dossierText);

        dialogs_.shown.clear();
        // A new file name per case, so no case reads a file left by the previous one.
        const std::string file = Export(form, "export" + std::to_string(n++) + ".txt");
        EXPECT_TRUE(dialogs_.shown.empty());
        EXPECT_EQ(Titles(file), c.titles);
        // The cursor is back to the arrow after each export.
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(WindowOnDatabase, ARestrictionChosenOnTheReferenceEntryStaysWhileTheListIsDisabled)
{
    TForm1& form = StartOn(Dossiers(), History());
    // Chosen while the reference entry is selected; it still restricts the dossier 5 export after
    // the list is disabled.
    Choose(*form.ComboBoxDico, 6); // Robert
    Choose(*form.ComboBoxDossier, 1); // dossier 5
    ASSERT_FALSE(form.ComboBoxDico->isEnabled());
    EXPECT_EQ(Titles(Export(form)), (std::vector<std::string> { "5b" }));
}

TEST_F(WindowOnDatabase, ExportWritesTheFilteredTextsAndReplacesTheFile)
{
    TForm1& form = StartOn(Dossiers(), History());
    Choose(*form.ComboBoxDossier, 1);
    const std::string file = Export(form);
    const auto records = test::ReadExportFile(file);
    ASSERT_EQ(records.size(), 6u);
    // Index 1 is 5b because records follow start dates, not insertion order.
    EXPECT_EQ(records[1].titre, "5b");
    EXPECT_EQ(records[1].dicOrigine, "Robert");
    // The RTF text is exported as plain text, with \r\n between paragraphs.
    EXPECT_EQ(records[1].texte, "caf\xE9\r\ncr\xE8me");
    // Index 4 is 5-null: a NULL dictionary is written as an empty string.
    EXPECT_EQ(records[4].dicOrigine, "");

    // The same name again with a smaller export: the file holds only the new records.
    Choose(*form.ComboBoxDossier, 2);
    // The same name gives the same file, which the smaller export replaces whole.
    EXPECT_EQ(Export(form), file);
    EXPECT_EQ(Titles(file), (std::vector<std::string> { "7" }));
}

TEST_F(WindowOnDatabase, AnEmptyResultSaysRienAExporterAndTouchesNoFile)
{
    TForm1& form = StartOn(Dossiers(), History());
    const std::string existing = (dir_ / "sortie.vrtq").string();
    std::ofstream(existing) << "ancien";
    // No dossier 99 exists, so the result is empty.
    Type(*form.ComboBoxDossier, QStringLiteral("99"));
    Export(form);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, ShownDialog::Information);
    EXPECT_EQ(dialogs_.shown[0].text, QString::fromUtf8("Rien à exporter"));
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ancien");
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowOnDatabase, FailedExportsAreReportedAndTheWindowGoesOn)
{
    TForm1& form = StartOn(Dossiers(), History());
    const auto fileIn = [this](const char* name) { return NativeToQString((dir_ / name).string()); };
    struct Case {
        const char* name;
        QString dossierText;
        std::string fileName;
        QString messageStart;
        // Sets the scene; what it returns lives until the row is checked.
        std::function<std::shared_ptr<void>()> prepare = nullptr;
    };
    const Case cases[] = {
        { "empty dossier text", QString(), "sortie.txt",
            QStringLiteral("isc_dsql_execute failed (SQLCODE -303)") },
        { "output folder missing, named as typed", QStringLiteral("5"), "Données absentes/sortie.txt",
            "Unable to create file \"" + fileIn("Données absentes/sortie.vrtq") + "\"." },
        { "a named pipe", QStringLiteral("5"), "tube.txt",
            "Unable to create file \"" + fileIn("tube.vrtq") + "\".",
            [this] {
                ::mkfifo((dir_ / "tube.vrtq").c_str(), 0666);
                // The pipe itself is the scene; nothing need be kept alive.
                return std::shared_ptr<void>();
            } },
        { "a file another program holds with lockf", QStringLiteral("5"), "tenu.txt",
            "Unable to create file \"" + fileIn("tenu.vrtq") + "\".",
            [this] {
                std::ofstream(dir_ / "tenu.vrtq", std::ios::binary) << "octets d'un autre programme";
                // lockf: the record lock most Linux programs take.
                auto other = std::make_shared<test::LockingProcess>(
                    dir_ / "tenu.vrtq", [](int fd) { return ::lockf(fd, F_TLOCK, 0) == 0; });
                if (!other->Holds())
                    throw std::runtime_error("the other process could not lock the file");
                return std::shared_ptr<void>(std::move(other));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of the iteration, which ends the other process's hold before the
        // next case.
        const std::shared_ptr<void> scene = c.prepare ? c.prepare() : nullptr;
        const fs::path file = dir_ / fs::path(c.fileName).replace_extension(".vrtq");
        // symlink_status checks the entry itself, so a FIFO counts as there without being opened.
        const bool wasThere = fs::exists(fs::symlink_status(file));
        // Only a regular file is read; opening a FIFO for reading would wait for a writer.
        const auto before = fs::is_regular_file(file) ? Contents(file) : std::nullopt;
        Type(*form.ComboBoxDossier, c.dossierText);
        dialogs_.shown.clear();
        // OK to the report, so the window goes on.
        dialogs_.errorAnswers = { true };
        Export(form, c.fileName);
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].kind, ShownDialog::ErrorReport);
        EXPECT_TRUE(dialogs_.shown[0].text.startsWith(c.messageStart))
            << dialogs_.shown[0].text.toStdString();
        // A failed export neither creates nor removes the file.
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), wasThere);
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(Contents(file), before);
        }
        EXPECT_FALSE(application_.Terminated());
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    }
    // The window is still usable, also on the file that was held.
    Choose(*form.ComboBoxDossier, 2);
    dialogs_.shown.clear();
    EXPECT_EQ(Titles(Export(form, "tenu.txt")), (std::vector<std::string> { "7" }));
    EXPECT_TRUE(dialogs_.shown.empty());
}

// Ctrl+C, kill and a logout reach the window through the real signal path: whatever is on
// screen closes, the program ends with status 0, and an export under way finishes first.
TEST_F(WindowOnDatabase, AnEndSignalEndsTheProgramWhateverIsOnScreen)
{
    MakeDatabase(Dossiers(), History());
    PointRegistryAt(DatabasePath());
    // One EndRequests serves every run; each run connects its own application to it.
    EndRequests endRequests;
    const std::string output = (dir_ / "sortie.txt").string();
    const fs::path exported = dir_ / "sortie.vrtq";

    struct Situation {
        const char* name;
        // Acts on the running window; `signal` is raised at the moment it names.
        std::function<void(TForm1&, FakeDialogs&, const std::function<void()>& raiseSignal)> act;
        std::vector<ShownDialog::Kind> dialogs;
        bool exports;
    };
    const Situation situations[] = {
        { "main window", [](TForm1&, FakeDialogs&, const auto& raiseSignal) { raiseSignal(); }, {}, false },
        { "\"Rien \xC3\xA0 exporter\" shown",
            [](TForm1& form, FakeDialogs& dialogs, const auto& raiseSignal) {
                // Dossier 99 has no rows, so the export shows "Rien à exporter".
                Type(*form.ComboBoxDossier, QStringLiteral("99"));
                dialogs.whileShown = raiseSignal;
                form.BtExport->click();
            },
            { ShownDialog::Information }, false },
        { "error report shown",
            [](TForm1& form, FakeDialogs& dialogs, const auto& raiseSignal) {
                // An empty dossier text makes the export fail and show the error report.
                Type(*form.ComboBoxDossier, QString());
                dialogs.whileShown = raiseSignal;
                form.BtExport->click();
            },
            { ShownDialog::ErrorReport }, false },
        { "open-file dialog shown",
            [](TForm1& form, FakeDialogs& dialogs, const auto& raiseSignal) {
                dialogs.whileShown = raiseSignal;
                form.FileNameEdit->Button()->click();
            },
            { ShownDialog::OpenFile }, false },
        { "export under way",
            [&output](TForm1& form, FakeDialogs&, const auto& raiseSignal) {
                Choose(*form.ComboBoxDossier, 1);
                form.FileNameEdit->Edit()->setText(NativeToQString(output));
                raiseSignal(); // waits while the export runs
                // The signal was raised just before the click, with no dialog shown, so
                // raiseSignal returned at once and the export runs before the end request is
                // handled.
                form.BtExport->click();
            },
            {}, true },
    };
    // Each of the three signals is tried in each of the five situations.
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        for (const Situation& situation : situations) {
            SCOPED_TRACE(std::string(situation.name) + ", signal " + std::to_string(signal));
            // Removed so a run that must not export cannot pass on an earlier run's file.
            fs::remove(exported);
            // A fresh fake and application for each run, so dialogs, answers and Terminated do not
            // carry over.
            FakeDialogs dialogs;
            TApplication application(QStringLiteral("exportdico"), dialogs);
            application.EndOn(endRequests);
            // Raised at the process's main thread, as the system's signal would be taken;
            // inside a dialog it waits, as a modal dialog does, until the dialog is closed.
            const auto raiseSignal = [&] {
                ::raise(signal);
                if (dialogs.shown.empty())
                    return;
                // Waits up to 100 rounds of 50 ms for the end request to close the dialogs.
                for (int i = 0; i < 100 && dialogs.closeAllCalls == 0; ++i)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            };
            // The watchdog is the timer's context; it is destroyed at the end of the run, so the
            // timer never fires into a later run.
            QObject watchdog;
            QTimer::singleShot(10000, &watchdog, [&] {
                ADD_FAILURE() << "the program did not end";
                // Terminate lets Run return, so a hang fails this run instead of stopping the test
                // program.
                application.Terminate();
            });
            const int status = application.Run([&] {
                auto form = CreateForm<TForm1>(application, StartSettings());
                auto* window = static_cast<TForm1*>(form.get());
                // The situation runs from the event loop once the window is created and shown.
                QTimer::singleShot(0, window, [&, window] { situation.act(*window, dialogs, raiseSignal); });
                return form;
            });
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(application.Terminated());
            std::vector<ShownDialog::Kind> kinds;
            for (const ShownDialog& dialog : dialogs.shown)
                kinds.push_back(dialog.kind);
            EXPECT_EQ(kinds, situation.dialogs);
            if (situation.exports) {
                EXPECT_EQ(Titles(exported.string()),
                    (std::vector<std::string> { "5a", "5b", "5c", "5-empty", "5-null", "5-apostrophe" }));
            } else {
                EXPECT_FALSE(fs::exists(exported));
            }
            // Take returning false shows no request is left pending for the next run.
            EXPECT_FALSE(endRequests.Take()); // each signal was taken once
        }
    }
}
