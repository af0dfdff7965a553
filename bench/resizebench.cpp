// Fills the real dashboard's console, offscreen, with its 500 longest lines in one script and
// measures what resizing the window costs the GUI thread: its largest stall while the user
// drags the window's edge, maximises it and restores it.
//   resizebench [script]   devanagari (default), thai, cjk, zalgo or latin
#include "bench/peakrss.h"
#include "bench/stallmeter.h"
#include "tests/ownsettings.h"
#include "text/outsidetext.h"
#include "ui/consoleoutput.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVector>

#include <cstdio>

namespace {

// Words of each script, joined by spaces where the script has them. Thai and Chinese run
// on without spaces, so their lines break only where the script's rules allow.
QString script_text(const QString& script, int line) {
    QStringList words;
    QString joiner = QStringLiteral(" ");
    if (script == QLatin1String("devanagari")) {
        words = QStringLiteral("क्षत्रिय स्वास्थ्य नमस्ते हिन्दी विश्व ज्ञान प्रसिद्ध संस्कृत "
                               "द्वारा राष्ट्रीय उद्घाटन श्रृंखला")
                    .split(QLatin1Char(' '));
    } else if (script == QLatin1String("thai")) {
        words = QStringLiteral("ภาษาไทย เป็นภาษา ที่มีวรรณยุกต์ สวัสดีครับ ประเทศไทย "
                               "กรุงเทพมหานคร ผู้ใช้งาน เครือข่าย")
                    .split(QLatin1Char(' '));
        joiner.clear();
    } else if (script == QLatin1String("cjk")) {
        words = QStringLiteral("节点同步 区块高度 網路連線 日本語の文章 한국어 문장 "
                               "漢字測試 対等ノード")
                    .split(QLatin1Char(' '));
        joiner.clear();
    } else if (script == QLatin1String("zalgo")) {
        // Each letter under five combining marks.
        for (int w = 0; w < 12; ++w) {
            QString word;
            for (int c = 0; c < 5; ++c) {
                word += QChar('a' + (w * 5 + c) % 26);
                for (int m = 0; m < 5; ++m)
                    word += QChar(0x0300 + (w * 31 + c * 7 + m * 3) % 0x70);
            }
            words << word;
        }
    } else {
        words = QStringLiteral("received block height peer connected version subver inbound "
                               "outbound headers synced")
                    .split(QLatin1Char(' '));
    }
    QString text = QStringLiteral("line %1: ").arg(line);
    for (int i = line; text.size() < OutsideText::max_chars; ++i)
        text += words.at(i % words.size()) + joiner;
    return OutsideText::clean(text.left(OutsideText::max_chars));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const QString script = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("devanagari");

    MainWindow window;
    window.resize(1000, 650);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    auto* console = window.findChild<ConsoleOutput*>(QStringLiteral("console"));
    QVector<ConsoleLine> lines;
    for (int i = 0; i < ConsoleOutput::max_lines; ++i)
        lines.append({script_text(script, i), Theme::level_log.color()});
    console->append_messages(lines);
    // Filling is not what is measured: the console settles first.
    QTest::qWait(200);

    // The user drags the window's right edge in and out, then maximises it and restores it.
    QVector<QSize> steps;
    for (int w = 1000; w >= 820; w -= 20)
        steps << QSize(w, 650);
    for (int w = 840; w <= 1100; w += 20)
        steps << QSize(w, 650);
    steps << QSize(1920, 1040) << QSize(1000, 650) << QSize(1920, 1040) << QSize(1000, 650);

    StallMeter stalls;
    int step = 0;
    QTimer driver;
    driver.setInterval(60);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (step == steps.size()) {
            app.quit();
            return;
        }
        window.resize(steps.at(step++));
    });
    stalls.start();
    driver.start();
    QTimer::singleShot(120000, &app, &QApplication::quit); // a hung run still ends
    app.exec();
    stalls.stop();

    // Still following the newest line, which is whole.
    QScrollBar* bar = console->verticalScrollBar();
    const bool follows = bar->value() == bar->maximum() &&
                         console->document()->lastBlock().text().endsWith(lines.last().message);
    window.close();

    std::printf("resize: lines=%d script=%s max_stall_ms=%.1f chars=%d steps=%d "
                "peak_rss_mb=%.1f follows=%s\n",
                console->document()->blockCount(), qPrintable(script), stalls.max_ms(),
                lines.last().message.size(), step, peak_rss_kb() / 1024.0, follows ? "yes" : "no");
    return follows && step == steps.size() ? 0 : 1;
}
