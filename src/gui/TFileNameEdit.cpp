/*
 * Lays a line edit and a browse button side by side, with the button buttonWidth_ pixels wide at
 * the right and the edit taking the rest. Place runs again on each resize or width change. The
 * button calls the chooser that was set.
 */
#include "gui/TFileNameEdit.h"

#include "gui/QtText.h"

#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <limits>

namespace vrtq
{

TFileNameEdit::TFileNameEdit(QWidget* parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
    , button_(new QToolButton(this))
{
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setMaxLength(std::numeric_limits<int>::max());
    button_->setObjectName(QStringLiteral("browseButton"));
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The button never takes focus and the widget hands its focus to the edit, so tabbing lands in
    // the text.
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    setFocusPolicy(edit_->focusPolicy());
    connect(button_, &QToolButton::clicked, this, &TFileNameEdit::Browse);
    Place();
}

std::string TFileNameEdit::FileName() const
{
    return NativeFromQString(edit_->text());
}

void TFileNameEdit::SetButtonWidth(int width)
{
    buttonWidth_ = width;
    Place();
}

void TFileNameEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

void TFileNameEdit::Place()
{
    // A widget narrower than the button leaves the edit 0 wide. For example, width 20 and button
    // 23 give edit width 0, with the button at x 0.
    const int editWidth = std::max(0, width() - buttonWidth_);
    edit_->setGeometry(0, 0, editWidth, height());
    button_->setGeometry(editWidth, 0, buttonWidth_, height());
}

void TFileNameEdit::Browse()
{
    if (!chooser_)
        return;
    const QString chosen = chooser_(window(), edit_->text());
    // An empty answer means cancelled, so the typed text stays.
    if (!chosen.isEmpty())
        edit_->setText(chosen);
}

} // namespace vrtq
