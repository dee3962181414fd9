// Answers the program's dialogs in tests and records what they showed.
#pragma once

#include "gui/Dialogs.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace vrtq::test
{

struct ShownDialog {
    enum Kind { Information, ErrorReport, OpenFile } kind;
    QWidget* parent;
    QString title;
    QString text;
};

class FakeDialogs final : public Dialogs
{
public:
    void Information(QWidget* parent, const QString& title, const QString& text) override
    {
        Show({ ShownDialog::Information, parent, title, text });
    }
    bool ErrorReport(QWidget* parent, const QString& title, const QString& text) override
    {
        const bool closed = Show({ ShownDialog::ErrorReport, parent, title, text });
        if (errorAnswers.empty())
            return !closed;
        const bool ok = errorAnswers.front();
        errorAnswers.pop_front();
        return ok && !closed;
    }
    QString OpenFileName(QWidget* parent, const QString& proposed) override
    {
        const bool closed = Show({ ShownDialog::OpenFile, parent, QString(), proposed });
        if (fileAnswers.empty())
            return {};
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return closed ? QString() : answer;
    }
    void CloseAll() override { ++closeAllCalls; }

    std::vector<QString> Texts(ShownDialog::Kind kind) const
    {
        std::vector<QString> texts;
        for (const ShownDialog& dialog : shown) {
            if (dialog.kind == kind)
                texts.push_back(dialog.text);
        }
        return texts;
    }

    std::vector<ShownDialog> shown;
    std::deque<bool> errorAnswers; // true = OK; OK when empty
    std::deque<QString> fileAnswers; // empty = cancelled
    // Runs once, while the next dialog shows: what the user or the system does meanwhile.
    std::function<void()> whileShown;
    int closeAllCalls = 0;

private:
    // Records the dialog and runs whileShown; true when CloseAll closed it meanwhile, so
    // it answers as its close box does.
    bool Show(ShownDialog dialog)
    {
        shown.push_back(std::move(dialog));
        const int before = closeAllCalls;
        if (auto meanwhile = std::exchange(whileShown, nullptr))
            meanwhile();
        return closeAllCalls != before;
    }
};

} // namespace vrtq::test
