#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "core/error.h"
#include "core/pause.h"
#include "gather/m3u8_helper.h"
#include "sites/hls_site.h"
#include "support/captured_output.h"

namespace gather_tests {

// A media server over the folder "site" and the download folder "download" of one temporary folder; retry
// pauses scaled down.
class HlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        ASSERT_TRUE(QDir().mkpath(save_dir()));
        site.start();
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString site_dir() const { return root.filePath(QStringLiteral("site")); }
    QString save_dir() const { return root.filePath(QStringLiteral("download")); }
    QString saved(const QString& relative) const { return save_dir() + QLatin1Char('/') + relative; }
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = site_dir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QString url(const QString& path) const { return site.base() + path; }

    // Runs a download and keeps its console lines; the error text when it threw, else empty.
    std::string download(const QString& playlist, const QString& title,
                         QStringList* messages = nullptr) const {
        std::string error;
        test_support::CapturedOutput output;
        try {
            gather::M3u8Helper(options).download(url(playlist), save_dir(), title);
        } catch (const core::Error& failure) {
            error = failure.what();
        }
        if (messages) *messages = output.messages();
        return error;
    }

    QTemporaryDir root;
    sites::HlsSite site{root.filePath(QStringLiteral("site"))};
    gather::HlsOptions options;
};

// A media playlist of one-second segments at the addresses given.
inline QByteArray playlist(const QStringList& uris) {
    QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (const QString& uri : uris) text += "#EXTINF:1.0,\n" + uri.toUtf8() + "\n";
    return text + "#EXT-X-ENDLIST\n";
}

}  // namespace gather_tests
