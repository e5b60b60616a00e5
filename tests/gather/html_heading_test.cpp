#include "gather/html_heading.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace {

QString nested(int depth, const QString& inside) {
    return QStringLiteral("<html><body>") + QStringLiteral("<div>").repeated(depth) + inside;
}

TEST(HtmlHeading, FindsTheFirstHeadingEvenDeepInAPage) {
    EXPECT_EQ(gather::first_h1_text(QStringLiteral("<h1> 第一 <b>集</b></h1><h1>第二</h1>")),
              QStringLiteral("第一 集"));
    EXPECT_EQ(gather::first_h1_text(nested(2000, QStringLiteral("<h1>深处</h1>"))), QStringLiteral("深处"));
    EXPECT_EQ(gather::first_h1_text(QStringLiteral("<p>none</p>")), std::nullopt);
}

// 200,000 nested elements once cost a download worker minutes of CPU; the parse gives up at its limit.
TEST(HtmlHeading, AHostilelyNestedPageIsGivenUpAtTheLimit) {
    const QString page = nested(200000, QStringLiteral("<h1>late</h1>"));
    EXPECT_THROW(gather::first_h1_text(page, std::chrono::milliseconds(300)), core::Error);
    // The parser keeps working afterwards.
    EXPECT_EQ(gather::first_h1_text(QStringLiteral("<h1>next</h1>")), QStringLiteral("next"));
}

}  // namespace
