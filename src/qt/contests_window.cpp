// The contests window in Qt.
#include "contests_window.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "look.h"

namespace marovane::qt {

using window::ContestButton;
using window::ContestField;
using window::ContestFlow;
using window::ContestTable;
using window::ContestText;

// One of the flow's tables as Qt sees it: its headings and cells read from
// the flow on demand. A long table comes in parts: its first rows at once
// and the rest a part a turn of the event loop, as a view given a million
// rows in one go holds the loop while it makes room for them all. A row is
// the flow's row of the same number whenever it has come, so a match picked
// before the rest have come is the match it shows.
class ContestModel final : public QAbstractTableModel {
public:
    // With these two sizes a table of 1,000,000 rows shows 1,000 rows at once and then needs 50
    // more turns of the event loop: 999,000 ÷ 20,000 is 49.95, and the last turn adds only 19,000.
    static constexpr std::size_t kFirstRows = 1000;
    static constexpr std::size_t kRowsATurn = 20000;

    // The flow is held by reference and read on every call for cells and headings, so it must not
    // be read after it has gone.
    ContestModel(const ContestFlow& flow, ContestTable table, QObject* parent)
        : QAbstractTableModel(parent), flow_(flow), table_(table)
    {
        // A single-shot timer with no delay fires on the next turn of the event loop, after the
        // events already waiting, so input and painting run between parts. Grow restarts it while
        // rows remain.
        more_.setSingleShot(true);
        more_.setInterval(0);
        QObject::connect(&more_, &QTimer::timeout, this, [this] { Grow(); });
    }

    // The timer is stopped first, so a part left over from the old count is never inserted into
    // the new one. For example, 0 rows gives an empty table with no timer, 500 rows gives all 500
    // at once, and 1,000,000 rows gives 1,000 now with the rest to follow.
    void Reset(std::size_t rows)
    {
        more_.stop();
        beginResetModel();
        target_ = rows;
        rows_ = std::min(rows, kFirstRows);
        endResetModel();
        if (rows_ < target_) {
            more_.start();
        }
    }
    // This returns the rows handed to the views so far, not the flow's full count. The table is
    // flat, so any valid parent has no children.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }
    // The column count depends only on which table this is, not on how many rows have come.
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : ContestFlow::Columns(table_);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        // The screen reader's text is the cell's shown text. Row numbers pass through unchanged,
        // so view row n is flow row n.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return Q(flow_.Cell(table_, static_cast<std::size_t>(index.row()), index.column()));
        }
        // Numeric columns are right-aligned and other columns left-aligned; both are centred
        // vertically.
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (ContestFlow::Numeric(table_, index.column()) ? Qt::AlignRight : Qt::AlignLeft));
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only the column headings have text; the row header is hidden by MakeTable.
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
            return {};
        }
        return Q(flow_.Heading(table_, section));
    }

private:
    // This runs only while rows_ < target_, because the timer is started only then and Reset stops
    // it, so part is at least 1 and the inserted range is valid. For example, with a target of
    // 45,000 starting from 1,000, the parts are 20,000 (rows 1,000–20,999), then 20,000, then
    // 4,000, and the timer is not restarted.
    void Grow()
    {
        const std::size_t part = std::min(target_ - rows_, kRowsATurn);
        beginInsertRows({}, static_cast<int>(rows_), static_cast<int>(rows_ + part - 1));
        rows_ += part;
        endInsertRows();
        if (rows_ < target_) {
            more_.start();
        }
    }

    const ContestFlow& flow_;
    ContestTable table_;
    // This count grows from kFirstRows towards target_ one part per turn.
    std::size_t rows_ = 0;    // the rows the views have
    std::size_t target_ = 0;  // the rows the flow has
    // This timer is owned by the model, so it stops and goes with the model.
    QTimer more_;
};

namespace {

// Plain text format shows names and messages exactly as given, with no characters read as markup.
// Word wrap keeps long notes inside the tab's width.
QLabel* Note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

ContestsWindow::ContestsWindow(window::SheetAccess sheet, QWidget* parent, unsigned threads)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Contests"));
    setWindowTitle(QStringLiteral("名前の強さとリーグ戦 - Marovane"));
    // The flow must exist before any table is made, because MakeTable hands *flow_ to each model.
    // The window passes itself as the view the flow draws through.
    flow_ = std::make_unique<ContestFlow>(*this, std::move(sheet), threads);

    // The strength tab is added first (index 0) and the league tab second (index 1). Open and
    // Focus choose tabs by these numbers.
    tabs_ = new QTabWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs_);

    // --- 名前の強さ
    auto* strength = new QWidget(tabs_);
    auto* s = new QVBoxLayout(strength);
    s->addWidget(Note(QStringLiteral("基準の1,000人と10,000回戦ったときの強さ：（勝ち＋引き分けの半分）÷対戦数×10,000。"
                                     "範囲は95%の信頼区間です。"),
                      strength));
    // SetText finds its label through texts_, so each ContestText it is given needs an entry here.
    texts_[ContestText::StrengthStatus] = Note({}, strength);
    s->addWidget(texts_[ContestText::StrengthStatus]);
    // Each table starts hidden and appears when ShowRows reports rows.
    s->addWidget(MakeTable(ContestTable::Strength, QStringLiteral("名前の強さ")));
    texts_[ContestText::OddsTitle] = Note({}, strength);
    s->addWidget(texts_[ContestText::OddsTitle]);
    s->addWidget(MakeTable(ContestTable::Odds, QStringLiteral("対戦の見込み")));
    s->addStretch(1);
    tabs_->addTab(strength, QStringLiteral("名前の強さ"));

    // --- リーグ戦
    auto* league = new QWidget(tabs_);
    auto* l = new QVBoxLayout(league);
    l->addWidget(Note(QStringLiteral("総当たり戦です。各組がk回ずつ、先攻と後攻を入れ替えて戦います。勝ちは2点、引き分けは1点。"
                                     "勝ち点が同じなら得票率の高い順、それも同じなら入れた順です。"),
                      league));
    auto* entry = new QHBoxLayout;
    auto* namesColumn = new QVBoxLayout;
    // The &N mnemonic, together with the buddy set below, moves the focus to the names box on
    // Alt+N.
    auto* namesLabel = new QLabel(QStringLiteral("名前（1行に1つ、2〜1,000個）(&N)"), league);
    names_ = new QPlainTextEdit(league);
    names_->setObjectName(QStringLiteral("names"));
    names_->setAccessibleName(QStringLiteral("名前（1行に1つ、2〜1,000個）"));
    // Tab moves on to the next control instead of typing a tab character into the names.
    names_->setTabChangesFocus(true);
    namesLabel->setBuddy(names_);
    namesColumn->addWidget(namesLabel);
    namesColumn->addWidget(names_);
    texts_[ContestText::NamesCount] = Note({}, league);
    namesColumn->addWidget(texts_[ContestText::NamesCount]);
    texts_[ContestText::NameProblems] = Note({}, league);
    texts_[ContestText::NameProblems]->setAccessibleName(QStringLiteral("名前の問題"));
    namesColumn->addWidget(texts_[ContestText::NameProblems]);
    entry->addLayout(namesColumn, 1);

    auto* form = new QFormLayout;
    k_ = new QLineEdit(QStringLiteral("1"), league);
    k_->setObjectName(QStringLiteral("k"));
    k_->setAccessibleName(QStringLiteral("各組の対戦回数 k"));
    seed_ = new QLineEdit(QStringLiteral("1"), league);
    seed_->setObjectName(QStringLiteral("seed"));
    seed_->setAccessibleName(QStringLiteral("乱数の種"));
    form->addRow(QStringLiteral("各組の対戦回数 &k"), k_);
    form->addRow(QStringLiteral("乱数の種(&S)"), seed_);
    auto* runButtons = new QHBoxLayout;
    buttons_[ContestButton::Start] = new QPushButton(QStringLiteral("開始"), league);
    buttons_[ContestButton::Stop] = new QPushButton(QStringLiteral("中止"), league);
    buttons_[ContestButton::Start]->setObjectName(QStringLiteral("start"));
    buttons_[ContestButton::Stop]->setObjectName(QStringLiteral("stop"));
    // Stop, CopyLink and OpenMatch start disabled; after that, only the flow turns them on through
    // SetEnabled.
    buttons_[ContestButton::Stop]->setEnabled(false);
    runButtons->addWidget(buttons_[ContestButton::Start]);
    runButtons->addWidget(buttons_[ContestButton::Stop]);
    form->addRow(runButtons);
    progress_ = new QProgressBar(league);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("リーグ戦の進み具合"));
    // The range of 0–1000 matches SetProgress, which scales the fraction by 1000. For example,
    // 0.4567 becomes 456.
    progress_->setRange(0, 1000);
    progress_->hide();
    form->addRow(progress_);
    texts_[ContestText::LeagueStatus] = Note({}, league);
    texts_[ContestText::LeagueStatus]->setObjectName(QStringLiteral("status"));
    form->addRow(texts_[ContestText::LeagueStatus]);
    link_ = new QLineEdit(league);
    link_->setObjectName(QStringLiteral("link"));
    link_->setAccessibleName(QStringLiteral("開くリーグのリンク"));
    link_->setPlaceholderText(QStringLiteral("league=1&v=1&…"));
    auto* openLink = new QPushButton(QStringLiteral("リンクを開く"), league);
    openLink->setObjectName(QStringLiteral("openLink"));
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(link_, 1);
    linkRow->addWidget(openLink);
    form->addRow(QStringLiteral("リーグのリンク(&L)"), linkRow);
    buttons_[ContestButton::CopyLink] = new QPushButton(QStringLiteral("リーグのリンクをコピー"), league);
    buttons_[ContestButton::CopyLink]->setObjectName(QStringLiteral("copyLink"));
    buttons_[ContestButton::CopyLink]->setEnabled(false);
    form->addRow(buttons_[ContestButton::CopyLink]);
    entry->addLayout(form, 1);
    l->addLayout(entry);

    auto* results = new QHBoxLayout;
    auto* standingsColumn = new QVBoxLayout;
    standingsColumn->addWidget(new QLabel(QStringLiteral("順位表"), league));
    QTableView* standings = MakeTable(ContestTable::Standings, QStringLiteral("順位表"));
    standings->horizontalHeader()->setSectionsClickable(true);
    standings->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 shows no sort mark until the flow sets one. Sorting is left to the flow, which
    // reorders its rows and calls SetSortMark.
    standings->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    standingsColumn->addWidget(standings);
    results->addLayout(standingsColumn, 1);
    auto* matchesColumn = new QVBoxLayout;
    matchesColumn->addWidget(new QLabel(QStringLiteral("対戦一覧"), league));
    QTableView* matches = MakeTable(ContestTable::Matches, QStringLiteral("対戦一覧"));
    matchesColumn->addWidget(matches);
    buttons_[ContestButton::OpenMatch] = new QPushButton(QStringLiteral("選んだ対戦をメイン画面で見る"), league);
    buttons_[ContestButton::OpenMatch]->setObjectName(QStringLiteral("openMatch"));
    buttons_[ContestButton::OpenMatch]->setEnabled(false);
    matchesColumn->addWidget(buttons_[ContestButton::OpenMatch]);
    results->addLayout(matchesColumn, 1);
    l->addLayout(results, 1);
    tabs_->addTab(league, QStringLiteral("リーグ戦"));

    connect(buttons_[ContestButton::Start], &QPushButton::clicked, this, [this] {
        // All three boxes go to the flow as raw text, and the flow reads and checks them.
        flow_->cmdStart_Click(U16(names_->toPlainText()), U16(k_->text()), U16(seed_->text()));
    });
    connect(buttons_[ContestButton::Stop], &QPushButton::clicked, this, [this] { flow_->cmdStop_Click(); });
    connect(buttons_[ContestButton::CopyLink], &QPushButton::clicked, this, [this] { flow_->cmdCopyLink_Click(); });
    connect(openLink, &QPushButton::clicked, this, [this] { flow_->OpenLeagueLink(U16(link_->text())); });
    connect(link_, &QLineEdit::returnPressed, this, [this] { flow_->OpenLeagueLink(U16(link_->text())); });
    connect(buttons_[ContestButton::OpenMatch], &QPushButton::clicked, this, [this] { OpenSelectedMatch(); });
    // Activating a row, for example with Enter, opens the match just as the button does.
    connect(matches, &QTableView::activated, this, [this] { OpenSelectedMatch(); });
    connect(standings->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { flow_->SortStandings(column); });
    // The names box is checked a moment after typing stops.
    auto* check = new QTimer(this);
    check->setSingleShot(true);
    check->setInterval(250);
    // Each change restarts the 250 ms single-shot timer. As a result, NamesChanged runs once, 250
    // ms after the last keystroke, and not once per keystroke.
    connect(names_, &QPlainTextEdit::textChanged, check, qOverload<>(&QTimer::start));
    connect(check, &QTimer::timeout, this, [this] { flow_->NamesChanged(U16(names_->toPlainText())); });

    // This timer is only made here; SetTicking starts and stops it.
    tick_ = new QTimer(this);
    tick_->setInterval(ContestFlow::kTickMs);
    connect(tick_, &QTimer::timeout, this, [this] { flow_->Tick(); });

    resize(900, 640);
}

ContestsWindow::~ContestsWindow()
{
    // The work stops before the tables it writes to go.
    flow_.reset();
}

QTableView* ContestsWindow::MakeTable(ContestTable table, const QString& name)
{
    // The model is parented to its view and deleted with it. The maps keep raw pointers for
    // ShowRows and OpenSelectedMatch.
    auto* view = new QTableView(this);
    view->setObjectName(name);
    view->setAccessibleName(name);
    auto* model = new ContestModel(*flow_, table, view);
    view->setModel(model);
    // Rows of one height: a table of a million rows is laid out at once.
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height lets the view place any row by arithmetic instead of measuring every row.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The strength and odds tables shrink to fit their contents. The two league tables get movable
    // columns, 72 pixels wide by default.
    if (table == ContestTable::Strength || table == ContestTable::Odds) {
        view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        view->horizontalHeader()->setStretchLastSection(true);
    } else {
        // Sized from the headings only: a million rows are never all measured.
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        view->horizontalHeader()->setDefaultSectionSize(72);
        view->horizontalHeader()->setStretchLastSection(true);
    }
    view->hide();
    tables_[table] = view;
    models_[table] = model;
    return view;
}

// Tab index 1 is the league tab. The window's event handler also forwards WindowActivate, so the
// flow may hear of activation again once the window actually comes to the front.
void ContestsWindow::Open(bool league)
{
    tabs_->setCurrentIndex(league ? 1 : 0);
    show();
    raise();
    activateWindow();
    flow_->Form_Activate();
}

void ContestsWindow::OpenSelectedMatch()
{
    // The current index's row is the flow's row number, because the model maps rows one to one.
    // With no current row, nothing opens.
    const QModelIndex current = tables_[ContestTable::Matches]->currentIndex();
    if (current.isValid()) {
        flow_->OpenMatch(static_cast<std::size_t>(current.row()));
    }
}

void ContestsWindow::SetText(ContestText which, const std::u16string& text)
{
    // A ContestText with no label gets a null entry from operator[] and is ignored. An empty text
    // hides its label, so the label takes no space.
    if (QLabel* label = texts_[which]) {
        label->setText(Q(text));
        label->setVisible(!text.empty());
    }
}

void ContestsWindow::SetEnabled(ContestButton which, bool enabled)
{
    if (QPushButton* button = buttons_[which]) {
        button->setEnabled(enabled);
    }
}

void ContestsWindow::SetProgress(bool visible, double fraction)
{
    progress_->setVisible(visible);
    // Truncation sets 0.9999 to 999, and only 1.0 fills the bar.
    progress_->setValue(static_cast<int>(fraction * 1000.0));
}

void ContestsWindow::ShowRows(ContestTable table, std::size_t rows)
{
    // Reset shows the first part at once. The table is hidden while it has no rows.
    models_[table]->Reset(rows);
    tables_[table]->setVisible(rows > 0);
}

void ContestsWindow::SetSortMark(int column, bool ascending)
{
    // The flow keeps the sort order; this only draws the mark, and column -1 clears it.
    tables_[ContestTable::Standings]->horizontalHeader()->setSortIndicator(
        column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ContestsWindow::SetLeagueEntry(const std::u16string& names, const std::u16string& k, const std::u16string& seed)
{
    names_->setPlainText(Q(names));
    k_->setText(Q(k));
    seed_->setText(Q(seed));
}

void ContestsWindow::Focus(ContestField field)
{
    // Any field other than Names, K or Seed focuses the link box.
    QWidget* target = field == ContestField::Names ? static_cast<QWidget*>(names_)
                      : field == ContestField::K    ? static_cast<QWidget*>(k_)
                      : field == ContestField::Seed ? static_cast<QWidget*>(seed_)
                                                    : static_cast<QWidget*>(link_);
    // All four fields are on the league tab, so it is brought up first; otherwise the focus would
    // go to a hidden widget.
    tabs_->setCurrentIndex(1);
    target->setFocus(Qt::OtherFocusReason);
}

void ContestsWindow::Copy(const std::u16string& text)
{
    QGuiApplication::clipboard()->setText(Q(text));
}

// As the main window does it: a polite announcement from the window itself.
void ContestsWindow::Announce(const std::u16string& text)
{
    AnnouncePolitely(this, Q(text));
}

void ContestsWindow::SetTicking(bool on)
{
    // The timer is left running when it is already active, so asking again does not restart the
    // interval and delay the next tick.
    if (on && !tick_->isActive()) {
        tick_->start();
    } else if (!on) {
        tick_->stop();
    }
}

void ContestsWindow::Wake()
{
    // The queued call posts Tick to the window's event loop, so it runs after the caller returns
    // and never inside it.
    QMetaObject::invokeMethod(this, [this] { flow_->Tick(); }, Qt::QueuedConnection);
}

bool ContestsWindow::event(QEvent* event)
{
    // Activation by any means reaches the flow, not just activation through Open.
    if (event->type() == QEvent::WindowActivate) {
        flow_->Form_Activate();
    }
    return QWidget::event(event);
}

void ContestsWindow::closeEvent(QCloseEvent* event)
{
    // The flow hears of the close before the window hides. The close is always accepted, so the
    // window can be reopened from the menu.
    flow_->Form_Unload();
    event->accept();
}

void AddContestsMenu(QMenuBar& bar, const std::function<ContestsWindow*()>& open)
{
    QMenu* menu = bar.addMenu(QStringLiteral("強さ・リーグ戦(&S)"));
    menu->setObjectName(QStringLiteral("contestsMenu"));
    QAction* strength = menu->addAction(QStringLiteral("名前の強さ(&S)…"));
    strength->setObjectName(QStringLiteral("openStrength"));
    strength->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction* league = menu->addAction(QStringLiteral("リーグ戦(&L)…"));
    league->setObjectName(QStringLiteral("openLeague"));
    league->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // open may return null, for example while the main flow is ending, and then nothing happens.
    // The connections use the bar as context, so they end with it.
    QObject::connect(strength, &QAction::triggered, &bar, [open] {
        if (ContestsWindow* window = open()) {
            window->Open(false);
        }
    });
    QObject::connect(league, &QAction::triggered, &bar, [open] {
        if (ContestsWindow* window = open()) {
            window->Open(true);
        }
    });
}

}  // namespace marovane::qt
