/*
 * Wraps QComboBox so entries and text cross as Windows-1252 bytes. Changed is raised only for the
 * user's own picks (activated) and typed edits (textEdited), while SetItemIndex blocks signals
 * around its changes.
 */
#include "gui/TComboBox.h"

#include "gui/QtText.h"

#include <QCompleter>
#include <QLineEdit>

#include <limits>

namespace vrtq
{

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit Changed(); });
}

void TComboBox::AddItem(std::string_view cp1252Text)
{
    addItem(ToQString(cp1252Text));
}

std::string TComboBox::Text() const
{
    return FromQString(currentText());
}

int TComboBox::ItemIndex() const
{
    const QString text = currentText();
    const int current = currentIndex();
    // Typing makes currentText differ from the selected entry's text. For example, with entry 2
    // "Apple" selected and "App" typed, this falls to findText, which answers -1 unless some entry
    // reads exactly "App".
    if (current >= 0 && itemText(current) == text)
        return current;
    return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TComboBox::SetItemIndex(int index)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    if (isEditable() && index >= 0)
        setEditText(itemText(index));
}

bool TComboBox::AutoComplete() const
{
    return completer() != nullptr;
}

void TComboBox::SetAutoComplete(bool on)
{
    if (!isEditable())
        setEditable(true);
    if (!on)
        setCompleter(nullptr);
    // The edit field exists now; typed edits raise the change event.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::Changed, Qt::UniqueConnection);
    // Reapplies a length set while lineEdit() was still null, before the box became editable.
    SetMaxLength(maxLength_);
}

void TComboBox::SetMaxLength(int length)
{
    maxLength_ = length;
    if (QLineEdit* edit = lineEdit())
        edit->setMaxLength(length > 0 ? length : std::numeric_limits<int>::max());
}

} // namespace vrtq
