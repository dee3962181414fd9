/*
 * Main window of the exporter. The constructor applies the design, keeps pointers to its
 * components, fills in the connection settings and creates the connection object. It routes the
 * dossier list's change and the export button's click through Application().Guard. FormCreate
 * reads the database path from the registry, connects and fills both lists. FormClose then
 * releases the connection, after which Connexion() throws instead of returning it.
 */
#include "Unit1.h"

#include "core/Error.h"
#include "export/HistoryQueries.h"
#include "export/export_file.h"
#include "export/rtf_filter.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/TComboBox.h"
#include "gui/TFileNameEdit.h"
#include "platform/firebird/ReadOnlyQuery.h"
#include "platform/registry/Registry.h"
#include "ui_Unit1.h"

#include <QLineEdit>

#include <optional>
#include <utility>

// The design's icon lives in a static library: register it before the design is applied.
static void InitResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this global helper.
    Q_INIT_RESOURCE(app);
}

namespace vrtq
{
namespace
{

// Restores the window's default cursor when the command ends, also on an error,
// so no hourglass is left behind.
class HourglassCursor
{
public:
    // Sets the wait cursor on construction and restores the arrow in the destructor. Copying is
    // deleted, so the cursor is reset only once.
    explicit HourglassCursor(QWidget& window)
        : window_(window)
    {
        window_.setCursor(Qt::WaitCursor);
    }
    ~HourglassCursor() { window_.setCursor(Qt::ArrowCursor); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

private:
    QWidget& window_;
};

} // namespace

TForm1::TForm1(TApplication& application, ConnectionSettings connection)
    : TForm(application)
    , ui_(std::make_unique<Ui::TForm1>())
{
    InitResources();
    ui_->setupUi(this);
    ApplyAutoSize();
    BtExport = ui_->BtExport;
    ComboBoxDico = ui_->ComboBoxDico;
    ComboBoxDossier = ui_->ComboBoxDossier;
    FileNameEdit = ui_->FileNameEdit;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;

    // The design's properties override the caller's protocol, user and read-only flag. The rest of
    // the settings come from the argument.
    connection.protocol = property("ConnexionBase.Protocol").toString().toStdString();
    connection.user = property("ConnexionBase.User").toString().toStdString();
    connection.readOnly = property("ConnexionBase.ReadOnly").toBool();
    ConnexionBase = std::make_unique<Connection>(std::move(connection));

    connect(ComboBoxDossier, &TComboBox::Changed, this,
        [this] { Application().Guard([this] { ComboBoxDossierChange(); }); });
    connect(
        BtExport, &QPushButton::clicked, this, [this] { Application().Guard([this] { BtExportClick(); }); });
    // The file-name field asks the application for the file dialog and passes the proposed name on
    // to it.
    FileNameEdit->SetChooser([this](QWidget* parent, const QString& proposed) {
        return Application().OpenFileName(parent, proposed);
    });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    {
        // The block ends the registry reader's scope, so it is gone before the connect starts.
        RegistryReader registry;
        registry.OpenKeyReadOnly("Software\\Tormivex\\Path");
        ConnexionBase->Settings().database = registry.ReadString("PathFileNameBdd");
        registry.CloseKey();
    }
    try {
        ConnexionBase->Connect();
    } catch (...) {
        // Whatever stopped the connect, the user is told the same thing.
        Application().MessageBox("Base inconnue");
        // Returning here leaves the lists unfilled.
        Close();
        return;
    }
    FillLists();
}

// Reuses one query for both lists and closes it between them. Each list starts with its fixed
// entry, which is then selected.
void TForm1::FillLists()
{
    ReadOnlyQuery query(Connexion());
    OpenDossierQuery(query);
    ComboBoxDossier->clear();
    ComboBoxDossier->AddItem(kDossierReference);
    while (!query.Eof()) {
        std::string entry = query.FieldByName("HI_DOSSIER").AsString();
        // Pads a short key with spaces to two characters: "7" becomes "7 , " followed by the name.
        if (entry.size() < 2)
            entry.resize(2, ' ');
        entry += ", ";
        entry += query.FieldByName("NOM_DOSSIER").AsString();
        ComboBoxDossier->AddItem(entry);
        query.Next();
    }
    query.Close();
    ComboBoxDossier->SetItemIndex(0);

    OpenDicoQuery(query);
    ComboBoxDico->clear();
    ComboBoxDico->AddItem(kDicoTous);
    while (!query.Eof()) {
        ComboBoxDico->AddItem(query.FieldByName("hi_dicorigine").AsString());
        query.Next();
    }
    query.Close();
    ComboBoxDico->SetItemIndex(0);
}

void TForm1::FormClose(TCloseAction& closeAction)
{
    // Releasing the connection here makes any later Connexion() call throw DatabaseError.
    ConnexionBase.reset();
    closeAction = TCloseAction::caFree;
}

void TForm1::ComboBoxDossierChange()
{
    // The dictionary choice is open only while the first dossier entry is selected.
    ComboBoxDico->setEnabled(ComboBoxDossier->ItemIndex() == 0);
}

void TForm1::BtExportClick()
{
    // Lives until the method returns, so the early return and any exception also restore the
    // cursor.
    const HourglassCursor hourglass(*this);
    std::string cleDossier = CleDossier(ComboBoxDossier->Text());
    ReadOnlyQuery query(Connexion());
    // The restriction follows the chosen index, also while the list is disabled.
    std::optional<std::string> dicOrigine;
    // Index 0 is kDicoTous, which applies no restriction.
    if (ComboBoxDico->ItemIndex() > 0)
        dicOrigine = ComboBoxDico->Text();
    OpenExportQuery(query, std::move(cleDossier), std::move(dicOrigine));
    // An empty result creates no file.
    if (query.RecordCount() == 0) {
        Application().MessageBox("Rien \xE0 exporter");
        return;
    }
    WriteExportFile(query, FileNameEdit->FileName());
}

std::string TForm1::StripRtfTags(std::string_view rtfText, bool singleLine, bool trimStart, int maxLen)
{
    return vrtq::StripRtfTags(rtfText, singleLine, trimStart, maxLen);
}

Connection& TForm1::Connexion() const
{
    if (!ConnexionBase)
        throw DatabaseError("The database connection is closed");
    return *ConnexionBase;
}

} // namespace vrtq
