// Base of the program's window: creation in two steps (the design, then the
// creation handler), the close handler's answer, placement and focus at first show.
#pragma once

#include <QWidget>

namespace vrtq
{

class TApplication;

// The close handler's answer, in the library's order.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(TApplication& application, QWidget* parent = nullptr);

    // Runs the creation handler; called once, right after construction.
    void DoCreate();
    // Asks the window to close; granted unless the close handler answers caNone.
    void Close();
    // True once a close was granted, also one during creation.
    bool CloseRequested() const { return closeRequested_; }
    // Shows the window placed and focused as its design says (properties
    // "Position" = "poDesktopCenter" and "ActiveControl" = an object name).
    void ShowMain();

    TApplication& Application() const { return application_; }

protected:
    // Labels whose design sets "AutoSize" take the size of their text, keeping their
    // place; a word-wrapped one keeps its width and takes the height its lines need.
    void ApplyAutoSize();

    virtual void FormCreate() = 0;
    virtual void FormClose(TCloseAction& closeAction) = 0;
    void closeEvent(QCloseEvent* event) override;

private:
    TApplication& application_;
    bool closeRequested_ = false;
};

} // namespace vrtq
