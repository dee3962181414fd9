// The main window as designed, before its creation handler has run.
#include "FakeDialogs.h"
#include "Unit1.h"
#include "gui/Application.h"
#include "gui/TComboBox.h"
#include "gui/TFileNameEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vrtq;
using vrtq::test::FakeDialogs;

namespace
{

// Each test gets a fresh fixture, and members are built in declaration order: the fake dialogs
// first, then the application that takes them, then the form built from that application.
class WindowDesign : public ::testing::Test
{
protected:
    // The fake answers file dialogs from its fileAnswers list in turn and records each dialog it
    // shows in shown, which the browse test reads back.
    FakeDialogs dialogs;
    TApplication application { QStringLiteral("exportdico"), dialogs };
    // The password is the caller's; the design stores none.
    static ConnectionSettings Given()
    {
        ConnectionSettings settings;
        settings.password = "given-at-start";
        return settings;
    }
    // The form is built with a password set by Given, so WindowSettings can check that the
    // connection carries the caller's password rather than one of its own.
    TForm1 form { application, Given() };
};

} // namespace

TEST_F(WindowDesign, WindowSettings)
{
    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Exportation dictionnaire"));
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_FALSE(form.windowIcon().isNull());
    // This is an assertion rather than an expectation because every later line dereferences
    // ConnexionBase, so a null pointer must stop the test.
    ASSERT_TRUE(form.ConnexionBase);
    EXPECT_EQ(form.ConnexionBase->Settings().protocol, "interbase-6");
    EXPECT_EQ(form.ConnexionBase->Settings().user, "SYSDBA");
    EXPECT_TRUE(form.ConnexionBase->Settings().readOnly);
    EXPECT_EQ(form.ConnexionBase->Settings().password, "given-at-start");
    // As designed, no database is named and nothing is connected yet.
    EXPECT_TRUE(form.ConnexionBase->Settings().database.empty());
    EXPECT_FALSE(form.ConnexionBase->Connected());
}

TEST_F(WindowDesign, ComponentsStandWhereTheDesignPutsThem)
{
    struct Case {
        const char* name;
        const char* className;
        QRect geometry;
        const char* text; // nullptr: no caption
    };
    const Case cases[] = {
        { "Label1", "QLabel", { 19, 9, 90, 14 }, "Dossier à exporter" },
        { "Label2", "QLabel", { 18, 62, 111, 14 }, "Dictionnaire à exporter" },
        { "Label3", "QLabel", { 19, 124, 99, 14 }, "Fichier d'exportation" },
        { "Label4", "QLabel", { 144, 203, 209, 40 },
            "Cet utilitaire à pour fonction d'exporter un dictionnaire chargé dans le module Histoire, en "
            "enlevant "
            "les éventuelles balises RTF." },
        { "ComboBoxDossier", "vrtq::TComboBox", { 17, 30, 217, 21 }, "ComboBoxDossier" },
        { "ComboBoxDico", "vrtq::TComboBox", { 17, 81, 100, 21 }, "ComboBoxDico" },
        { "BtExport", "QPushButton", { 17, 203, 75, 25 }, "Exportation" },
        { "FileNameEdit", "vrtq::TFileNameEdit", { 17, 142, 298 + 23, 23 }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.className);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Labels keep their place and take the size their text needs in this font.
            EXPECT_EQ(label->pos(), c.geometry.topLeft());
            // A wrapped label keeps its designed width, and its height is whatever heightForWidth
            // gives for that width.
            if (label->wordWrap()) {
                EXPECT_EQ(label->width(), c.geometry.width());
                EXPECT_EQ(label->height(), label->heightForWidth(c.geometry.width()));
            } else {
                EXPECT_EQ(label->size(), label->sizeHint());
            }
        } else {
            EXPECT_EQ(widget->geometry(), c.geometry);
        }
        // A widget that matches none of the casts leaves text empty.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        else if (auto* file = qobject_cast<TFileNameEdit*>(widget))
            text = file->Edit()->text();
        // FileNameEdit's caption is the text of its inner edit, which starts empty.
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(form.Label4->wordWrap());
    // Wrapped text is taller than two single-line label heights, so Label4 must cover at least
    // three lines.
    EXPECT_GT(form.Label4->height(), form.Label1->height() * 2); // wrapped over several lines
    EXPECT_EQ(form.FileNameEdit->Button()->geometry(), QRect(298, 0, 23, 23));
    EXPECT_EQ(form.FileNameEdit->FileName(), "");
}

TEST_F(WindowDesign, ListsAreEditableUnsortedWithoutCompletionOrLimit)
{
    // The dictionary list first: typing into the dossier list disables it.
    for (TComboBox* list : { form.ComboBoxDico, form.ComboBoxDossier }) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_TRUE(list->isEditable());
        EXPECT_EQ(list->completer(), nullptr);
        EXPECT_EQ(list->insertPolicy(), QComboBox::NoInsert);
        EXPECT_EQ(list->count(), 0);
        EXPECT_TRUE(list->isEnabled());
        // Adding "b" before "a" and finding "b" still at index 0 shows the list is not sorted.
        list->AddItem("b");
        list->AddItem("a");
        EXPECT_EQ(list->itemText(0), QStringLiteral("b"));

        // 40000 characters is more than QLineEdit's default maximum length of 32767, so keeping
        // the whole text shows that no limit is set.
        const QString longText(40000, u'x');
        list->lineEdit()->setText(QString());
        QTest::keyClicks(list->lineEdit(), QStringLiteral("a"));
        EXPECT_EQ(list->currentText(), QStringLiteral("a")); // not completed from the entries
        list->lineEdit()->setText(longText);
        EXPECT_EQ(list->currentText().size(), longText.size());
        // With the NoInsert policy, Return must leave the count at the two entries added above.
        QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(list->count(), 2); // typed text never becomes an entry
    }
}

namespace
{

// The widget that holds the keyboard focus, seen as the design's component.
QWidget* FocusedComponent(const TForm1& form)
{
    // The walk climbs from the focused widget to the form's direct child. Focus inside a list's
    // line edit or inside FileNameEdit therefore counts as that component.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == &form)
            return w;
    }
    // The result is null when nothing has focus or the focus is outside the form.
    return nullptr;
}

} // namespace

TEST_F(WindowDesign, FocusStartsInTheDossierListAndTabFollowsTheDesign)
{
    form.ShowMain();
    form.activateWindow();
    // Focus is only checked once the window is active, since there is no keyboard focus before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(FocusedComponent(form), form.ComboBoxDossier);

    // The last entry returns to ComboBoxDossier, which shows that the tab chain closes into a
    // loop.
    const QWidget* expected[] = { form.ComboBoxDico, form.BtExport, form.FileNameEdit, form.ComboBoxDossier };
    for (const QWidget* next : expected) {
        // Tab goes to whatever widget currently holds focus, which may be an inner line edit
        // rather than the component itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(FocusedComponent(form), next) << next->objectName().toStdString();
    }
    // Because the browse button takes no focus, Tab passes over it inside FileNameEdit.
    EXPECT_EQ(form.FileNameEdit->Button()->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowDesign, EnterDoesNotPressExportation)
{
    form.ShowMain();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy clicks(form.BtExport, &QPushButton::clicked);
    // The keys go to the inner edits, where typing really happens, and each one gets both Return
    // and the keypad Enter.
    for (QWidget* field : { static_cast<QWidget*>(form.ComboBoxDossier->lineEdit()),
             static_cast<QWidget*>(form.ComboBoxDico->lineEdit()),
             static_cast<QWidget*>(form.FileNameEdit->Edit()) }) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(form.BtExport->isDefault());
}

TEST_F(WindowDesign, BrowseButtonProposesTheTextAndTakesAConfirmedName)
{
    form.FileNameEdit->Edit()->setText(QStringLiteral("/tmp/ancien"));
    // The answers are used in order: the empty one acts as a cancel, and the path acts as a
    // confirmed choice.
    dialogs.fileAnswers = { QString(), QStringLiteral("/nouveau/dossier/export.vrtq") };

    QTest::mouseClick(form.FileNameEdit->Button(), Qt::LeftButton); // cancelled
    EXPECT_EQ(form.FileNameEdit->FileName(), "/tmp/ancien");
    QTest::mouseClick(form.FileNameEdit->Button(), Qt::LeftButton); // a file that does not exist
    EXPECT_EQ(form.FileNameEdit->FileName(), "/nouveau/dossier/export.vrtq");

    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("/tmp/ancien"));
    // The second dialog also proposes "/tmp/ancien", because the cancel left the field unchanged
    // and the dialog is recorded before its answer is taken.
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("/tmp/ancien"));
}

TEST_F(WindowDesign, FileNameIsTheFieldTextUnchangedAsTheFileSystemTakesIt)
{
    // FileName must give the UTF-8 bytes of exactly what was typed. Leading and trailing spaces
    // stay, and the embedded NUL stays as the middle of three bytes instead of cutting the name
    // short.
    const std::pair<QString, std::string> cases[] = {
        { QStringLiteral("  r\u00E9sum\u00E9 .txt "), "  r\xC3\xA9sum\xC3\xA9 .txt " },
        { QStringLiteral("R\u00E9sultats/\u03A9mega"), "R\xC3\xA9sultats/\xCE\xA9mega" },
        { QStringLiteral("\u65E5\u672C"), "\xE6\x97\xA5\xE6\x9C\xAC" },
        { QString::fromUtf16(u"a\0b", 3), std::string("a\0b", 3) },
    };
    for (const auto& [typed, fileName] : cases) {
        form.FileNameEdit->Edit()->setText(typed);
        EXPECT_EQ(form.FileNameEdit->FileName(), fileName);
    }
}

TEST_F(WindowDesign, ResizingKeepsEveryComponentInPlace)
{
    form.ShowMain();
    std::vector<QRect> before;
    // Only direct children are collected, because those are the positioned components; their inner
    // widgets are not.
    const auto children = form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children)
        before.push_back(child->geometry());
    form.resize(800, 600);
    form.showMaximized();
    // Pending events are processed so that the resize and maximize take effect before the
    // geometries are compared. Unchanged rectangles show that no layout stretches or moves the
    // components.
    QApplication::processEvents();
    for (qsizetype i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->geometry(), before[static_cast<std::size_t>(i)])
            << children[i]->objectName().toStdString();
}
