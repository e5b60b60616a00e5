/*
 * Takes bytes through os::protect() and os::unprotect() and back, checks the mode of the key file,
 * and checks that altered, foreign or empty input raises core::Error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "core/error.h"
#include "core/os.h"
#include "support/app_dir.h"

TEST(Protection, KeyFileIsPrivateAndDataRoundTrips) {
    test_support::TestAppDir app;
    const QByteArray plain = QByteArrayLiteral("[{\"name\": \"sid\", \"value\": \"\\u4e2d\"}]");
    const QByteArray sealed = os::protect(plain);
    EXPECT_FALSE(sealed.contains(plain));
    EXPECT_NE(os::protect(plain), sealed);  // a fresh nonce every time
    EXPECT_EQ(os::unprotect(sealed), plain);
    // Empty data is valid input for sealing, whereas empty sealed bytes are refused in the next
    // test.
    EXPECT_EQ(os::unprotect(os::protect(QByteArray())), QByteArray());

    struct stat info {};
    const QString key = QDir::homePath() + QStringLiteral("/.config/zadeviv/protection.key");
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Protection, AlteredOrForeignBytesAreRefused) {
    const QByteArray sealed = os::protect(QByteArrayLiteral("password"));
    QByteArray altered = sealed;
    // Flipping the lowest bit of the last byte keeps the length, so only the content gives the
    // change away.
    altered[altered.size() - 1] = static_cast<char>(altered[altered.size() - 1] ^ 1);
    EXPECT_THROW(os::unprotect(altered), core::Error);
    EXPECT_THROW(os::unprotect(QByteArrayLiteral("[{\"plain\": \"json\"}]")), core::Error);
    EXPECT_THROW(os::unprotect(QByteArray()), core::Error);
}
