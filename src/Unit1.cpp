#include "Unit1.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "core/Error.h"
#include "export/export_file.h"
#include "export/rtf_filter.h"
#include "platform/firebird/ReadOnlyQuery.h"
#include "platform/registry/Registry.h"
#include "ui_Unit1.h"
#include "widgets/TComboBox.h"
#include "widgets/TFileNameEdit.h"

#include <QLineEdit>

#include <vector>

// The design's icon lives in a static library: register it before the design is applied.
static void InitResources()
{
    Q_INIT_RESOURCE(app);
}

namespace vrtq
{
namespace
{

constexpr const char* kDossierQuery
    = "select distinct h.hi_dossier,d.nom_dossier from ref_histoire h "
      "inner join dossier d on d.cle_dossier=h.hi_dossier order by h.hi_dossier";
constexpr const char* kDicoQuery = "select distinct hi_dicorigine from ref_histoire order by hi_dicorigine";

// Restores the window's default cursor when the command ends, also on an error,
// so no hourglass is left behind.
class HourglassCursor
{
public:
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

// The dossier number: the first two characters of the list's text, with the bytes
// 0x00 to 0x20 trimmed from both ends.
std::string CleDossierFrom(std::string_view text)
{
    std::string_view key = text.substr(0, 2);
    while (!key.empty() && static_cast<unsigned char>(key.front()) <= 0x20)
        key.remove_prefix(1);
    while (!key.empty() && static_cast<unsigned char>(key.back()) <= 0x20)
        key.remove_suffix(1);
    return std::string(key);
}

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

    connection.protocol = property("ConnexionBase.Protocol").toString().toStdString();
    connection.user = property("ConnexionBase.User").toString().toStdString();
    connection.readOnly = property("ConnexionBase.ReadOnly").toBool();
    ConnexionBase = std::make_unique<Connection>(std::move(connection));

    connect(ComboBoxDossier, &TComboBox::Changed, this,
        [this] { Application().Guard([this] { ComboBoxDossierChange(); }); });
    connect(
        BtExport, &QPushButton::clicked, this, [this] { Application().Guard([this] { BtExportClick(); }); });
    FileNameEdit->SetChooser([this](QWidget* parent, const QString& proposed) {
        return Application().DialogSeam().OpenFileName(parent, proposed);
    });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    {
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
        Close();
        return;
    }
    FillLists();
}

void TForm1::FillLists()
{
    ReadOnlyQuery query(Connexion());
    query.SetSql(kDossierQuery);
    query.Open();
    ComboBoxDossier->clear();
    ComboBoxDossier->AddItem(kDossierReference);
    while (!query.Eof()) {
        std::string entry = query.FieldByName("HI_DOSSIER").AsString();
        if (entry.size() < 2)
            entry.resize(2, ' ');
        entry += ", ";
        entry += query.FieldByName("NOM_DOSSIER").AsString();
        ComboBoxDossier->AddItem(entry);
        query.Next();
    }
    query.Close();
    ComboBoxDossier->SetItemIndex(0);

    query.SetSql(kDicoQuery);
    query.Open();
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
    ConnexionBase.reset();
    closeAction = TCloseAction::caFree;
}

void TForm1::ComboBoxDossierChange()
{
    ComboBoxDico->setEnabled(ComboBoxDossier->ItemIndex() == 0);
}

void TForm1::BtExportClick()
{
    const HourglassCursor hourglass(*this);
    std::vector<std::string> params { CleDossierFrom(ComboBoxDossier->Text()) };
    std::string sql = "select hi_dicorigine, hi_date_texte, hi_cat, hi_titre, hi_texte, hi_image "
                      "from ref_histoire where hi_dossier = ?";
    // The restriction follows the chosen index, also while the list is disabled.
    if (ComboBoxDico->ItemIndex() > 0) {
        sql += " and hi_dicorigine = ?";
        params.push_back(ComboBoxDico->Text());
    }
    sql += " order by hi_date_debut";

    ReadOnlyQuery query(Connexion());
    query.SetSql(std::move(sql));
    query.SetParams(std::move(params));
    query.Open();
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
