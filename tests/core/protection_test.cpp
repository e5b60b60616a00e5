#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "core/error.h"
#include "core/platform.h"
#include "support/app_dir.h"

TEST(Protection, KeyFileIsPrivateAndDataRoundTrips) {
    test_support::TestAppDir app;
    const QByteArray plain = QByteArrayLiteral("[{\"name\": \"sid\", \"value\": \"\\u4e2d\"}]");
    const QByteArray sealed = platform::protect(plain);
    EXPECT_FALSE(sealed.contains(plain));
    EXPECT_NE(platform::protect(plain), sealed);  // a fresh nonce every time
    EXPECT_EQ(platform::unprotect(sealed), plain);
    EXPECT_EQ(platform::unprotect(platform::protect(QByteArray())), QByteArray());

    struct stat info {};
    const QString key = QDir::homePath() + QStringLiteral("/.config/zadeviv/protection.key");
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Protection, AlteredOrForeignBytesAreRefused) {
    const QByteArray sealed = platform::protect(QByteArrayLiteral("password"));
    QByteArray altered = sealed;
    altered[altered.size() - 1] = static_cast<char>(altered[altered.size() - 1] ^ 1);
    EXPECT_THROW(platform::unprotect(altered), core::Error);
    EXPECT_THROW(platform::unprotect(QByteArrayLiteral("[{\"plain\": \"json\"}]")), core::Error);
    EXPECT_THROW(platform::unprotect(QByteArray()), core::Error);
}
