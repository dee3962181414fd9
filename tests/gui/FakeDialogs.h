// Answers the program's dialogs in tests and records what they showed.
#pragma once

#include "gui/Dialogs.h"

#include <QString>
#include <QWidget>

#include <deque>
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
        shown.push_back({ ShownDialog::Information, parent, title, text });
    }
    bool ErrorReport(QWidget* parent, const QString& title, const QString& text) override
    {
        shown.push_back({ ShownDialog::ErrorReport, parent, title, text });
        if (errorAnswers.empty())
            return true;
        const bool ok = errorAnswers.front();
        errorAnswers.pop_front();
        return ok;
    }
    QString OpenFileName(QWidget* parent, const QString& proposed) override
    {
        shown.push_back({ ShownDialog::OpenFile, parent, QString(), proposed });
        if (fileAnswers.empty())
            return {};
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }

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
};

} // namespace vrtq::test
