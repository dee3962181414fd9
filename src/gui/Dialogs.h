// Every modal dialog the program shows goes through this seam, so tests answer
// them without a person.
#pragma once

#include <QString>

class QWidget;

namespace vrtq
{

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Information icon, one OK button.
    virtual void Information(QWidget* parent, const QString& title, const QString& text) = 0;
    // Error icon, OK and Cancel; true when the answer is OK.
    virtual bool ErrorReport(QWidget* parent, const QString& title, const QString& text) = 0;
    // Open-file dialog proposing `proposed`; the chosen name, or empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& proposed) = 0;
    // Closes every dialog that is open as its close box does: a message is taken as read,
    // the error report as cancelled, the open-file dialog as cancelled.
    virtual void CloseAll() = 0;
};

class QtDialogs final : public Dialogs
{
public:
    void Information(QWidget* parent, const QString& title, const QString& text) override;
    bool ErrorReport(QWidget* parent, const QString& title, const QString& text) override;
    QString OpenFileName(QWidget* parent, const QString& proposed) override;
    void CloseAll() override;
};

} // namespace vrtq
