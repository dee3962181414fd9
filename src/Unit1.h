// The main window: the dossier and dictionary lists, the file-name field and the
// export button, with the handlers that do the program's work.
#pragma once

#include "gui/Form.h"
#include "platform/firebird/Connection.h"

#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace Ui
{
class TForm1;
}

namespace vrtq
{

class TComboBox;
class TFileNameEdit;

// The first entry of each list.
inline constexpr std::string_view kDossierReference = "0 ,Dictionnaire de r\xE9"
                                                      "f\xE9rence";
inline constexpr std::string_view kDicoTous = "Tous";

class TForm1 final : public TForm
{
    Q_OBJECT
public:
    // `connection` gives what the design does not store: the password and the
    // client library's name.
    TForm1(TApplication& application, ConnectionSettings connection);
    ~TForm1() override;

    // Components, as the design names them.
    QPushButton* BtExport;
    TComboBox* ComboBoxDico;
    TComboBox* ComboBoxDossier;
    TFileNameEdit* FileNameEdit;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    std::unique_ptr<Connection> ConnexionBase;

    void ComboBoxDossierChange();
    void BtExportClick();
    static std::string StripRtfTags(std::string_view rtfText, bool singleLine, bool trimStart, int maxLen);

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& closeAction) override;

private:
    void FillLists();
    Connection& Connexion() const;
    std::unique_ptr<Ui::TForm1> ui_;
};

} // namespace vrtq
