// The contests window in Qt: 名前の強さ and リーグ戦 on two tabs, drawn as
// the contests flow asks and forwarding its clicks and a timer there. Its
// tables read their cells from the flow, so a league of a million matches
// costs only the rows on screen.
#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "window/contests.h"

class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTabWidget;
class QTimer;

namespace marovane::window {
class Form1;
}

namespace marovane::qt {

class ContestModel;

class ContestsWindow final : public QWidget, public window::ContestView {
    Q_OBJECT

public:
    // `sheet` reads the main window's names and shows a match there.
    ContestsWindow(window::SheetAccess sheet, QWidget* parent = nullptr, unsigned threads = 0);
    ~ContestsWindow() override;

    // Shows the window in front, on the strength tab or the league tab.
    void Open(bool league = false);
    window::ContestFlow& Flow() { return *flow_; }

    void SetText(window::ContestText which, const std::u16string& text) override;
    void SetEnabled(window::ContestButton which, bool enabled) override;
    void SetProgress(bool visible, double fraction) override;
    void ShowRows(window::ContestTable table, std::size_t rows) override;
    void SetSortMark(int column, bool ascending) override;
    void SetLeagueEntry(const std::u16string& names, const std::u16string& k, const std::u16string& seed) override;
    void Focus(window::ContestField field) override;
    void Copy(const std::u16string& text) override;
    void Announce(const std::u16string& text) override;
    void SetTicking(bool on) override;
    void Wake() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTableView* MakeTable(window::ContestTable table, const QString& name);
    void OpenSelectedMatch();

    std::unique_ptr<window::ContestFlow> flow_;
    QTabWidget* tabs_ = nullptr;
    std::map<window::ContestText, QLabel*> texts_;
    std::map<window::ContestButton, QPushButton*> buttons_;
    std::map<window::ContestTable, QTableView*> tables_;
    std::map<window::ContestTable, ContestModel*> models_;
    QPlainTextEdit* names_ = nullptr;
    QLineEdit* k_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QLineEdit* link_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* tick_ = nullptr;
};

// The main window's menu bar with the way to the contests window: its menu
// 強さ・リーグ戦 opens the window on either tab. `open` makes or finds the
// window.
void AddContestsMenu(QMenuBar& bar, const std::function<ContestsWindow*()>& open);

}  // namespace marovane::qt
