/*
 * Feeds console streams to a pane and compares the text it ends up with. Small helpers build the
 * marked output of numbered bars, and each stream is then cut into pieces of several lengths, with
 * a fresh pane for each run. The expected text is the same for each length, so a result that
 * depends on where a chunk ends fails.
 */
#include "app/console_pane.h"

#include <gtest/gtest.h>

#include <QTextEdit>

#include "core/console_bar.h"

namespace {

QString mark(int bar) {
    return QString::fromLatin1(core::kBarMarkStart) + QString::number(bar) + QLatin1Char(core::kBarMarkEnd);
}

// A redraw is the bar's mark, a carriage return, the new text and an end sign, so bar(1, 40) shows
// as "[bar 1] 40%".
QString bar(int bar_number, int percent) {
    return mark(bar_number) + QStringLiteral("\r[bar %1] %2%").arg(bar_number).arg(percent) +
           QString::fromLatin1(core::kBarTextEnd);
}

QString bar_end(int bar_number) {
    return mark(bar_number) + QLatin1Char('\n');
}

// The pane's text after the stream, fed in pieces of the given length (0: whole).
QString pane_after(const QString& stream, int piece) {
    QTextEdit edit;
    ConsolePane pane(&edit);
    // An empty stream would make the step 0, but then the loop never runs.
    const qsizetype step = piece > 0 ? piece : stream.size();
    for (qsizetype i = 0; i < stream.size(); i += step) pane.append(stream.mid(i, step));
    return edit.toPlainText();
}

}  // namespace

// Chunks may cut a mark, a CRLF or a bar's text anywhere: every cut gives the same pane.
TEST(ConsolePane, BarsKeepOneLineEachWhereverTheStreamIsCut) {
    QString hundred_redraws;
    // 101 redraws without marks; integer division gives 0 signs at 9% and 10 at 100%.
    for (int percent = 0; percent <= 100; ++percent)
        hundred_redraws +=
            QStringLiteral("\r[%1] %2%").arg(QString(percent / 10, QLatin1Char('#'))).arg(percent);
    QString two_bars = QStringLiteral("开始 A\n") + bar(1, 0) + QStringLiteral("开始 B\n") + bar(2, 0);
    // Bar 1 moves twice as fast: at the last step it stands at 100 and bar 2 at 50, which reaches
    // 100 only after bar 1 has ended.
    for (int percent = 1; percent <= 50; ++percent) two_bars += bar(1, percent * 2) + bar(2, percent);
    two_bars +=
        bar_end(1) + QStringLiteral("A 完成\n") + bar(2, 100) + bar_end(2) + QStringLiteral("B 完成\n");

    struct Case {
        const char* name;
        QString stream;
        QString pane;
    };
    const Case cases[] = {
        {"one bar redrawn a hundred times", hundred_redraws + QStringLiteral("\n结果\n"),
         QStringLiteral("[##########] 100%\n结果\n")},
        {"plain lines, CRLF counted once", QStringLiteral("第一\r\n第二\n\n第三"),
         QStringLiteral("第一\n第二\n\n第三")},
        {"two bars drawn in turn keep their lines; other lines go below them", two_bars,
         QStringLiteral("开始 A\n[bar 1] 100%\n开始 B\n[bar 2] 100%\nA 完成\nB 完成\n")},
        {"a line written while a bar is drawn does not join the bar's line",
         bar(3, 10) + QStringLiteral("旁白\n") + bar(3, 20) + bar_end(3),
         QStringLiteral("[bar 3] 20%\n旁白\n")},
        {"an escape that is no mark is shown", QStringLiteral("a\x1b[0mb\n"), QStringLiteral("a\x1b[0mb\n")},
    };
    // Pieces of one character split each mark and CRLF; 0 gives the uncut result.
    for (const Case& c : cases)
        for (int piece : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(pane_after(c.stream, piece).toStdString(), c.pane.toStdString());
        }
}
