/*
 * Checks what a site address file that cannot be used does to its callers. The test writes a
 * broken file, reloads the hosts, and expects the error at the first lookup; link sorting must
 * then still accept playlists while it refuses site links with the file's path. Each rewrite of
 * the file is followed by hosts::reload(), so that the lookup works from the new text.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/hosts.h"
#include "gather/link_lines.h"
#include "support/app_dir.h"

namespace {

// ASSERT_TRUE leaves only this helper, not the calling test. The QFile destructor closes the file,
// so the text is on disk before reload() reads it.
void write_file(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A broken site address file is named with the place the parser stopped at, and playlists, which need no site
// address, are still taken.
TEST(BrokenHosts, ABrokenHostsFileIsNamedAndPlaylistsStillGo) {
    const test_support::TestAppDir app(false);
    const QString path = app.file(QStringLiteral("static/hosts.json"));
    write_file(path, "{\n  \"domain_iqiyi\": \"https://www.iqiyi.com\",\n  \"domain_qq\" \"v.qq.com\"\n}\n");
    hosts::reload();
    try {
        hosts::base(QStringLiteral("domain_qq"));
        ADD_FAILURE() << "a broken file was read";
    } catch (const hosts::HostsError& error) {
        const QString said = QString::fromUtf8(error.what());
        EXPECT_TRUE(said.contains(path)) << error.what();
        EXPECT_TRUE(said.contains(QStringLiteral("第3行第24列"))) << error.what();
    }

    const QString playlist = QStringLiteral("https://cdn.example/v/index.m3u8");
    const QString page = QStringLiteral("https://www.iqiyi.com/v_1.html");
    const gather::LinkBatch batch = gather::classify_links({playlist, page});
    EXPECT_EQ(batch.hls, QStringList{playlist});
    EXPECT_TRUE(batch.site.isEmpty());
    // The domain_iqiyi entry is well formed, yet its link is refused too: one syntax error makes
    // the whole file unusable.
    EXPECT_TRUE(batch.refused.contains(path)) << batch.refused.toStdString();

    // This is valid JSON of the wrong shape, and it must give the same error type as a syntax
    // error.
    write_file(path, "[\"not an object\"]");
    hosts::reload();
    EXPECT_THROW(hosts::base(QStringLiteral("domain_qq")), hosts::HostsError);
}

}  // namespace
