#include <gtest/gtest.h>

#include <QRegularExpression>

#include "PellixKit/Core/PLXTimecode.h"

using PellixKit::PLXTimecode;

namespace {

struct Rate {
    std::int64_t timeScale, frameDuration;
    bool drop;
};
const Rate k24{24, 1, false};
const Rate k25{25, 1, false};
const Rate k2997DF{30000, 1001, true};
const Rate k2997NDF{30000, 1001, false};
const Rate k5994DF{60000, 1001, true};

QString label(const Rate& rate, std::int64_t frame) {
    return PLXTimecode(frame, rate.drop, rate.frameDuration, rate.timeScale).string();
}

// Independent reading of a label back to its frame: nominal frames minus the labels that drop frame skips
// (two per minute at 29.97, four at 59.94, none in minutes divisible by ten).
std::int64_t frameOfLabel(const QString& text, std::int64_t fps, bool drop) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)[:;](\\d\\d)$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return -1;
    const std::int64_t h = match.captured(1).toLongLong(), m = match.captured(2).toLongLong(),
                       s = match.captured(3).toLongLong(), f = match.captured(4).toLongLong();
    const std::int64_t totalMinutes = h * 60 + m;
    const std::int64_t dropped = drop ? 2 * (fps / 30) * (totalMinutes - totalMinutes / 10) : 0;
    return ((h * 3600 + m * 60 + s) * fps + f) - dropped;
}

}  // namespace

TEST(PLXTimecode, Labels) {
    struct Case {
        Rate rate;
        std::int64_t frame;
        const char* expected;
    } cases[] = {
        {k24, 0, "00:00:00:00"},
        {k24, 23, "00:00:00:23"},
        {k24, 24, "00:00:01:00"},
        {k24, 86399, "00:59:59:23"},
        {k24, 86400, "01:00:00:00"},
        {k24, 2160000, "25:00:00:00"},  // hours are not wrapped at 24
        {k24, 24 * 3600 * 100, "100:00:00:00"},
        {k25, 1499, "00:00:59:24"},
        {k25, 1500, "00:01:00:00"},
        {k2997NDF, 1800, "00:01:00:00"},
        // 29.97 drop frame: labels ;00 and ;01 are skipped at each minute but every tenth.
        {k2997DF, 0, "00:00:00;00"},
        {k2997DF, 1798, "00:00:59;28"},
        {k2997DF, 1799, "00:00:59;29"},
        {k2997DF, 1800, "00:01:00;02"},
        {k2997DF, 3597, "00:01:59;29"},
        {k2997DF, 3598, "00:02:00;02"},
        {k2997DF, 3600, "00:02:00;04"},
        {k2997DF, 17981, "00:09:59;29"},
        {k2997DF, 17982, "00:10:00;00"},
        {k2997DF, 17983, "00:10:00;01"},
        {k2997DF, 19782, "00:11:00;02"},
        {k2997DF, 107892, "01:00:00;00"},
        {k2997DF, 107892 * 25, "25:00:00;00"},
        // 59.94 drop frame skips four labels.
        {k5994DF, 3599, "00:00:59;59"},
        {k5994DF, 3600, "00:01:00;04"},
        {k5994DF, 35964, "00:10:00;00"},
        {k5994DF, 215784, "01:00:00;00"},
        // Below 30 frames per second drop frame changes only the separator.
        {{25, 1, true}, 1500, "00:01:00;00"},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.rate, c.frame).toStdString(), c.expected) << c.frame;
}

TEST(PLXTimecode, DegenerateRatesGiveEmptyText) {
    EXPECT_EQ(PLXTimecode(10, false, 0, 24).string(), QString());
    EXPECT_EQ(PLXTimecode(10, false, -1, 24).string(), QString());
    EXPECT_EQ(PLXTimecode(10, false, 1000, 1).string(), QString());  // rounds to 0 fps
    EXPECT_EQ(PLXTimecode(10, true, 1, 0).string(), QString());
    // Extreme counts stay defined.
    EXPECT_FALSE(PLXTimecode(std::numeric_limits<std::int64_t>::max(), true, 1001, 30000).string().isEmpty());
    EXPECT_EQ(PLXTimecode(0, false, 1, 24).debugDescription(), QStringLiteral("(00:00:00:00)"));
}

// Every frame over the first two ten-minute blocks gets a distinct label that reads back to it, so no label is
// skipped or repeated across minute and ten-minute boundaries.
TEST(PLXTimecode, FramesToLabelAndBack) {
    struct Sweep {
        Rate rate;
        std::int64_t fps;
        std::int64_t frames;
    } sweeps[] = {
        {k2997DF, 30, 30 * 60 * 21},
        {k5994DF, 60, 60 * 60 * 11},
        {k24, 24, 24 * 60 * 2},
        {k2997NDF, 30, 30 * 60 * 2},
    };
    for (const Sweep& sweep : sweeps) {
        for (std::int64_t frame = 0; frame < sweep.frames; ++frame) {
            const QString text = label(sweep.rate, frame);
            const std::int64_t back = frameOfLabel(text, sweep.fps, sweep.rate.drop);
            if (back != frame) {
                ADD_FAILURE() << "frame " << frame << " labelled " << text.toStdString() << " reads back as " << back;
                break;
            }
        }
    }
}

TEST(PLXTimecode, EqualityIsFieldByField) {
    EXPECT_EQ(PLXTimecode(1, true, 1001, 30000), PLXTimecode(1, true, 1001, 30000));
    EXPECT_NE(PLXTimecode(1, true, 1001, 30000), PLXTimecode(1, false, 1001, 30000));
    EXPECT_NE(PLXTimecode(1, false, 1, 24), PLXTimecode(1, false, 2, 48));
}
