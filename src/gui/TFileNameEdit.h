// A file-name field with a browse button at its right that opens an open-file dialog.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QToolButton;

namespace vrtq
{

class TFileNameEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int buttonWidth READ ButtonWidth WRITE SetButtonWidth)
public:
    // Shows the dialog proposing the current text; returns the chosen name or empty.
    using Chooser = std::function<QString(QWidget* parent, const QString& proposed)>;

    explicit TFileNameEdit(QWidget* parent = nullptr);

    // The field's text, unchanged, as the file system takes a path (UTF-8 on Linux).
    std::string FileName() const;
    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }
    void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Browse();
    void Place();
    QLineEdit* edit_;
    QToolButton* button_;
    Chooser chooser_;
    int buttonWidth_ = 23;
};

} // namespace vrtq
