// marovane-bench-ref: a bare Qt program with the game's widgets, the
// reference tools/bench measures the game against.
//
//   marovane-bench-ref splash IMAGE
//       a borderless 97 x 129 window showing IMAGE (the maker's logo), as the
//       game's first start-up window; it stays until it is killed.
//   marovane-bench-ref battle STEPS.jsonl
//       a 508 x 518 window with the main window's labels and buttons at their
//       places and in their fonts, showing a battle's texts (marovane-sim
//       battle's JSON Lines) for their hold times with plain Qt timers; then
//       prints "cpu_ms=N wall_ms=N hwm_kb=N" for the battle and quits.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

QFont Font(int pixels, bool bold = false, bool italic = false)
{
    QFont font;
    font.setFamilies({QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* Label(QWidget* parent, QRect place, const QFont& font, bool border, Qt::Alignment align = Qt::AlignHCenter)
{
    auto* label = new QLabel(parent);
    label->setGeometry(place);
    label->setFixedSize(place.size());
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align | Qt::AlignTop);
    if (border) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return label;
}

QPushButton* Button(QWidget* parent, QRect place, const QString& text, const QFont& font)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(place);
    button->setFixedSize(place.size());
    button->setFont(font);
    return button;
}

struct Step {
    QString jikkyou;
    int ms = 0;
    QStringList shiji;
    bool back = false;
};

std::vector<Step> ReadSteps(const char* path)
{
    std::vector<Step> steps;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        Step s;
        if (o.contains(QLatin1String("jikkyou"))) {
            s.jikkyou = o.value(QLatin1String("jikkyou")).toString();
            s.ms = o.value(QLatin1String("ms")).toInt();
        } else if (o.contains(QLatin1String("wait"))) {
            s.ms = o.value(QLatin1String("wait")).toInt();
        } else if (o.contains(QLatin1String("shiji"))) {
            for (const auto& v : o.value(QLatin1String("shiji")).toArray()) s.shiji << v.toString();
        } else if (o.contains(QLatin1String("back"))) {
            s.back = true;
        } else {
            continue;
        }
        steps.push_back(s);
    }
    return steps;
}

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int Splash(const char* image)
{
    QWidget window(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("marovane-bench-ref"));
    window.setFixedSize(97, 129);
    auto* logo = new QLabel(&window);
    logo->setGeometry(0, 0, 97, 129);
    logo->setPixmap(QPixmap(QString::fromLocal8Bit(image)));
    window.show();
    return QApplication::exec();
}

int Battle(const char* stepsFile)
{
    const std::vector<Step> steps = ReadSteps(stepsFile);
    QWidget window;
    window.setWindowTitle(QStringLiteral("marovane-bench-ref"));
    window.setFixedSize(508, 518);
    const QFont heading = Font(24, false, true), sheet = Font(24), button = Font(19, true), small = Font(16, true);
    Label(&window, {16, 8, 97, 25}, heading, false, Qt::AlignLeft)->setText(QStringLiteral("Player1"));
    Label(&window, {192, 8, 113, 25}, heading, false);
    Label(&window, {320, 8, 97, 25}, heading, false, Qt::AlignLeft)->setText(QStringLiteral("Player2"));
    const char16_t* rows[7] = {u"名前", u"ボーカル", u"ダンス", u"魅力", u"安定感", u"スキル", u"支持率"};
    for (int row = 0; row < 7; ++row) {
        Label(&window, {192, 40 * (row + 1), 113, 33}, sheet, true)->setText(QString::fromUtf16(rows[row]));
    }
    QLabel* shiji[2];
    const char16_t* values[2][6] = {{u"ABCD", u"A", u"A", u"A", u"C", u"相手へのディス"},
                                    {u"はなこ", u"A", u"C", u"B", u"S", u"キレのある踊り"}};
    for (int p = 0; p < 2; ++p) {
        const int left = p == 0 ? 8 : 312;
        for (int row = 0; row < 6; ++row) {
            Label(&window, {left, 40 * (row + 1), 177, 33}, sheet, true)->setText(QString::fromUtf16(values[p][row]));
        }
        shiji[p] = Label(&window, {left, 280, 177, 33}, sheet, true);
    }
    Button(&window, {8, 320, 177, 33}, QStringLiteral(u"Player1 名前入力"), button)->setEnabled(false);
    Button(&window, {192, 320, 113, 33}, QStringLiteral(u"バトル開始！"), small)->setEnabled(false);
    Button(&window, {312, 320, 177, 33}, QStringLiteral(u"Player2 名前入力"), button)->setEnabled(false);
    QLabel* box = Label(&window, {8, 368, 481, 140}, button, true, Qt::AlignLeft);
    QPushButton* back = Button(&window, {392, 472, 97, 33}, QStringLiteral(u"戻る"), button);
    back->hide();
    window.show();

    std::size_t next = 0;
    double cpu0 = 0;
    auto wall0 = std::chrono::steady_clock::now();
    QTimer hold;
    hold.setSingleShot(true);
    hold.setTimerType(Qt::PreciseTimer);
    auto play = [&] {
        while (next < steps.size()) {
            const Step& s = steps[next++];
            if (!s.shiji.isEmpty()) {
                shiji[0]->setText(s.shiji.value(0));
                shiji[1]->setText(s.shiji.value(1));
            } else if (s.back) {
                back->show();
            } else {
                if (!s.jikkyou.isNull()) box->setText(s.jikkyou);
                hold.start(s.ms);
                return;
            }
        }
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("cpu_ms=%.0f wall_ms=%.0f hwm_kb=%ld\n", CpuMs() - cpu0, wall, u.ru_maxrss);
        QApplication::quit();
    };
    QObject::connect(&hold, &QTimer::timeout, play);
    // As in the game, the battle starts once the window is up.
    QTimer::singleShot(500, [&] {
        cpu0 = CpuMs();
        wall0 = std::chrono::steady_clock::now();
        play();
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "splash") == 0) return Splash(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "battle") == 0) return Battle(argv[2]);
    std::fprintf(stderr, "usage: marovane-bench-ref splash IMAGE | battle STEPS.jsonl\n");
    return 2;
}
