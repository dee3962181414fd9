// An editable drop-down list whose entries and text are Windows-1252 byte strings.
#pragma once

#include <QComboBox>

#include <string>
#include <string_view>

namespace vrtq
{

class TComboBox : public QComboBox
{
    Q_OBJECT
    // False removes the completion of typed text from the entries.
    Q_PROPERTY(bool autoComplete READ AutoComplete WRITE SetAutoComplete)
    // 0: typed text of any length.
    Q_PROPERTY(int maxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TComboBox(QWidget* parent = nullptr);

    void AddItem(std::string_view cp1252Text);
    // The edit field's text, whether chosen or typed.
    std::string Text() const;
    // The entry the text stands for: the selected entry while the text is still its
    // text, else the first entry with exactly that text, else -1.
    int ItemIndex() const;
    // Selects an entry and shows its text, without raising the change event.
    void SetItemIndex(int index);

    bool AutoComplete() const;
    void SetAutoComplete(bool on);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);

signals:
    // The user picked an entry or edited the text; not raised by the program's own changes.
    void Changed();

private:
    int maxLength_ = 0;
};

} // namespace vrtq
