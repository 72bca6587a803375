/*
 * Checks that OperationLog keeps each line's text and colour in step once the line cap starts
 * dropping old lines. It also checks that a text with line breaks becomes one line per piece, each
 * in the text's colour, and that the log's document uses a plain-text layout limited by block
 * count.
 */
#include "device/OperationLog.h"

#include "platform/VirtualClock.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// Gives a repeatable colour for each step number: multiples of 7 are red, so 35 is red and not
// green; other multiples of 5 are green; all the rest are black.
LogColour colourOf(int i) { return i % 7 == 0 ? LogColour::Red : i % 5 == 0 ? LogColour::Green : LogColour::Black; }

QColor textColour(const OperationLog& log, int line)
{
    // Reads the foreground of the block's first fragment, which is the colour the document paints,
    // so it is checked apart from the colours() list.
    return log.document()->findBlockByNumber(line).begin().fragment().charFormat().foreground().color();
}

TEST(OperationLog, LinesAndColoursStayTogetherAcrossTheCap)
{
    VirtualClock clock;
    OperationLog log(clock);
    const int extra = 57;
    for (int i = 0; i < OperationLog::kMaxLines + extra; ++i) {
        log.append(colourOf(i), QStringLiteral("step %1").arg(i));
        clock.advance(3);
    }
    const QStringList lines = log.lines();
    const QList<LogColour> colours = log.colours();
    ASSERT_EQ(lines.size(), OperationLog::kMaxLines);
    ASSERT_EQ(colours.size(), OperationLog::kMaxLines);
    int wrong = 0;
    int firstWrong = -1;
    for (int k = 0; k < OperationLog::kMaxLines; ++k) {
        const int i = k + extra; // the oldest lines went
        const bool right = lines[k].section(QStringLiteral(" -- "), 1) == QStringLiteral("step %1").arg(i) &&
                           colours[k] == colourOf(i);
        // Every mismatch is counted but only the first is remembered, so the failure message
        // points at where text and colour came apart.
        if (!right && wrong++ == 0)
            firstWrong = k;
    }
    EXPECT_EQ(wrong, 0) << "first at line " << firstWrong << ": " << lines.value(firstWrong).toStdString();
    for (int k : {0, 1, 2, 3, OperationLog::kMaxLines - 1})
        EXPECT_EQ(textColour(log, k), OperationLog::toColor(colourOf(k + extra))) << k;
    // The clock moved on 3 after the last append, so the last line's time is now minus 3 ms,
    // formatted the same way formatLine does it.
    EXPECT_EQ(lines.last(), OperationLog::formatLine(clock.now().time().addMSecs(-3),
                                                     QStringLiteral("step %1").arg(OperationLog::kMaxLines + extra - 1)));
}

TEST(OperationLog, ATextWithLineBreaksGivesEachOfItsLinesItsColour)
{
    VirtualClock clock;
    OperationLog log(clock);
    log.append(LogColour::Black, QStringLiteral("before"));
    log.append(LogColour::Red, QStringLiteral("first\nsecond\nthird"));
    log.append(LogColour::Green, QStringLiteral("after"));
    const QStringList lines = log.lines();
    // The two single lines plus the three pieces of the middle text make five lines, and each of
    // the three pieces is red.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], QStringLiteral("second"));
    EXPECT_EQ(log.colours(),
              (QList<LogColour>{LogColour::Black, LogColour::Red, LogColour::Red, LogColour::Red, LogColour::Green}));
}

TEST(OperationLog, DroppingTheOldestLineLeavesTheOtherLinesLaidOut)
{
    // A rich-text layout places every line below the one that went again;
    // the plain-text one handles lines on their own.
    VirtualClock clock;
    OperationLog log(clock);
    EXPECT_NE(qobject_cast<QPlainTextDocumentLayout*>(log.document()->documentLayout()), nullptr);
    EXPECT_EQ(log.document()->maximumBlockCount(), OperationLog::kMaxLines);
}

} // namespace
} // namespace zt::test
