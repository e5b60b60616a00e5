// Login checks against the Toutiao stand-in: what a look at a saved login answers for each way the
// back-office can reply, what it leaves in the store, and that checks keep to the pool's three browsers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <atomic>

#include "browser/cookie_file.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/login_check_job.h"
#include "platforms/login_health_service.h"
#include "platforms/platform_catalogue.h"
#include "sites/toutiao_site.h"
#include "store/db.h"
#include "store/login_checks.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/qt_helpers.h"

namespace {

using Fault = sites::StandInSite::Fault;

// Shared by the queued faults and the request counts, so both refer to the same page.
const std::string kHomePath = "/profile_v4/index";
constexpr double kSecondsPerDay = 24 * 3600;

// Session saves the cookie the site itself issues, Stale saves the same cookie with another value,
// and None writes no cookie file at all.
enum class SavedLogin { Session, Stale, None };

// Gives each test its own application directory and the Toutiao catalogue row. The pause scale is
// global state, so TearDown() puts it back to 1; otherwise later tests in the same program would
// run with shortened pauses.
class LoginCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
        platform = platforms::find_platform(QStringLiteral("toutiao"));
        // A fatal failure in SetUp() keeps the test body from running, so the tests can
        // dereference platform without checking it.
        ASSERT_NE(platform, nullptr);
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    // A switched-on Toutiao account with its saved login, trusted for five more days by the estimate.
    AccountRecord account_with(SavedLogin saved, const sites::StandInSite& site) {
        const AccountRecord account = test_support::make_account(platform->tag);
        nlohmann::ordered_json cookie = site.session_cookie();
        if (saved == SavedLogin::Stale) cookie["value"] = "stale-session";
        if (saved != SavedLogin::None)
            browser::save_cookie_file(browser::cookie_file_path(platform->cookie_prefix, account.id),
                                      nlohmann::ordered_json::array({cookie}));
        // Five days differ clearly from the thirty that a valid check grants, so a renewed expiry,
        // an ended one and an untouched one can be told apart.
        store::setting_account_update_cookie_expired_time(account.id, 5);
        return account;
    }
    // Reads the expiry back from the store, because the AccountRecord held by a test is a copy
    // that does not follow later updates. at() throws if the group has no Toutiao account.
    static qint64 expiry(const AccountRecord& account) {
        return store::setting_account_select(account.gid).at(QStringLiteral("toutiao")).cookie_expired_at;
    }

    test_support::TestAppDir app;
    const platforms::PlatformInfo* platform = nullptr;
};

struct CheckCase {
    const char* name;
    SavedLogin saved;
    std::vector<Fault> faults;  // on the home page, one per request; a look asks for it twice
    bool unreachable;           // the back-office's address has no server behind it
    LoginState expected;
    int home_requests;  // -1: not counted
    // A page that never answers times out whatever the limit: a short one keeps the case short.
    double page_load_seconds = platforms::login_check_page_load_seconds();
};

// One look costs two home page requests. A valid first look ends the check at 2 requests;
// otherwise a second look brings it to 4 and decides the state. Expired therefore needs both looks
// to find the login gone, and a server error on the second look gives CheckFailed even after a
// logged-out first one.
TEST_F(LoginCheckTest, EachReplyEndsInItsStateAndOnlyTwoLoggedOutLooksExpire) {
    // Faults are used up in request order. With LoggedOut, LoggedOut, ServerError, ServerError the
    // first look sees a logged-out page and the second sees the errors. With only two faults
    // queued, requests 3 and 4 get the site's normal reply, which is how the recovering cases end
    // in Valid.
    const std::vector<CheckCase> cases = {
        {"valid login", SavedLogin::Session, {}, false, LoginState::Valid, 2},
        {"expired login, seen logged out twice", SavedLogin::Stale, {}, false, LoginState::Expired, 4},
        {"500 on the first look, then valid",
         SavedLogin::Session,
         {Fault::ServerError, Fault::ServerError},
         false,
         LoginState::Valid,
         4},
        {"500 on both looks", SavedLogin::Session, std::vector<Fault>(4, Fault::ServerError), false,
         LoginState::CheckFailed, 4},
        {"logged out once, then valid",
         SavedLogin::Session,
         {Fault::LoggedOut, Fault::LoggedOut},
         false,
         LoginState::Valid,
         4},
        {"logged out, then 500",
         SavedLogin::Session,
         {Fault::LoggedOut, Fault::LoggedOut, Fault::ServerError, Fault::ServerError},
         false,
         LoginState::CheckFailed,
         4},
        {"no answer in time", SavedLogin::Session, std::vector<Fault>(4, Fault::Stall), false,
         LoginState::CheckFailed, -1, 1.5},
        {"network error", SavedLogin::Session, {}, true, LoginState::CheckFailed, 0},
        {"no saved login", SavedLogin::None, {}, false, LoginState::NotLoggedIn, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each case starts the request count at zero and carries over no unused
        // faults.
        sites::ToutiaoSite site;
        site.start();
        // Port 1 of the loopback address: nothing listens there, so the browser gets a refused connection.
        app.write_hosts(c.unreachable ? QStringLiteral("http://127.0.0.1:1") : site.base());
        site.queue_faults(kHomePath, c.faults);
        const AccountRecord account = account_with(c.saved, site);
        // Kept for the cases that must leave the expiry alone; it has to be read before the check
        // is recorded.
        const qint64 expiry_before = expiry(account);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The check yields a state and record_login_check() is then given it to store, so both the
        // returned state and the stored row are compared below.
        const LoginState state = platforms::run_login_check(*platform, account, c.page_load_seconds);
        platforms::record_login_check(*platform, account.id, state);

        EXPECT_EQ(login_state_text(state), login_state_text(c.expected));
        // The stalled case is not counted, since how many requests get out before the time limit
        // is not fixed.
        if (c.home_requests >= 0) {
            EXPECT_EQ(site.requests(kHomePath), c.home_requests);
        }
        const std::optional<store::LoginCheck> stored = store::login_check_find(account.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->state, c.expected);
        EXPECT_GE(stored->checked_at, before);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // A valid login is trusted for thirty days from the check, replacing the five set earlier.
        // An expired or absent login has its expiry moved to the time of the check, hence the
        // window between before and now. A failed check says nothing about the login and must
        // leave the expiry exactly as it was.
        switch (c.expected) {
            case LoginState::Valid:
                EXPECT_GE(expiry(account), before + static_cast<qint64>(30 * kSecondsPerDay));
                break;
            case LoginState::Expired:
            case LoginState::NotLoggedIn:
                EXPECT_LE(expiry(account), now);
                EXPECT_GE(expiry(account), before);
                break;
            default:
                EXPECT_EQ(expiry(account), expiry_before);
        }
    }
}

// A stored answer that says valid or logged out beats the estimated expiry while it is fresh.
// After kFreshAnswerSeconds, or when the check failed, the estimate decides again.
TEST_F(LoginCheckTest, FreshAnswerOverridesTheTrustedDaysForAnHour) {
    sites::ToutiaoSite site;
    const AccountRecord account = account_with(SavedLogin::None, site);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Both records are copies with the same account id, so a single stored answer applies to
    // either, and only the estimate differs: one hour ahead or one minute past.
    AccountRecord estimate_valid = account;
    estimate_valid.cookie_expired_at = now + 3600;
    AccountRecord estimate_over = account;
    estimate_over.cookie_expired_at = now - 60;
    struct Case {
        std::optional<LoginState> answer;
        qint64 age;
        const AccountRecord& record;
        bool expired;
    };
    // The order matters: the case without an answer must come first, because the later ones save
    // answers for the same account and nothing removes them. The two old answers lie five seconds
    // beyond the limit and contradict the estimate, so the result shows which of the two was used.
    const Case cases[] = {
        {std::nullopt, 0, estimate_valid, false},
        {LoginState::Expired, 10, estimate_valid, true},
        {LoginState::NotLoggedIn, 10, estimate_valid, true},
        {LoginState::Valid, 10, estimate_over, false},
        {LoginState::CheckFailed, 10, estimate_over, true},  // no answer: the estimate stands
        {LoginState::CheckFailed, 10, estimate_valid, false},
        {LoginState::Expired, platforms::AccountService::kFreshAnswerSeconds + 5, estimate_valid, false},
        {LoginState::Valid, platforms::AccountService::kFreshAnswerSeconds + 5, estimate_over, true},
    };
    for (const Case& c : cases) {
        if (c.answer) store::login_check_save(account.id, *c.answer, now - c.age);
        EXPECT_EQ(platforms::AccountService::saved_login_expired(c.record), c.expired)
            << (c.answer ? login_state_text(*c.answer).toStdString() : "no answer") << " " << c.age;
        // The lookup by platform tag must agree with the direct one for this platform.
        EXPECT_EQ(platforms::AccountService::login_expired(QStringLiteral("toutiao"), c.record), c.expired);
    }
}

// Samples the number of chromedriver processes at every page request, when at least one check is
// under way, and keeps the highest number seen.
TEST_F(LoginCheckTest, CheckingAllRunsAtMostThreeBrowsersAtOnce) {
    sites::ToutiaoSite site;
    std::atomic<int> most{0};
    site.on_page_request([&most] {
        const int now = static_cast<int>(test_support::chromedriver_processes().size());
        int seen = most.load();
        // Raises the peak without a lock. When the exchange fails, seen is reloaded with the
        // current value: with now at 2 and another sample having just stored 3, seen becomes 3,
        // the loop ends and the 3 is kept.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    });
    // Started after the callback is set, so no page request goes by unsampled.
    site.start();
    app.write_hosts(site.base());
    std::vector<qint64> ids;
    // One more than the pool lets run at once.
    for (int index = 0; index < 4; ++index) ids.push_back(account_with(SavedLogin::Session, site).id);
    core::WorkerPool pool;
    platforms::AccountService accounts(pool);
    platforms::LoginHealthService health(pool, accounts);

    bool finished = false;
    // The empty selection covers all the accounts, as the eight requests and the Valid rows below
    // show.
    health.check({}, [&finished] { finished = true; });
    // Rows are marked busy before check() returns, not when a browser gets round to them.
    for (const platforms::HealthRow& row : health.rows()) EXPECT_TRUE(row.busy);
    ASSERT_TRUE(test_support::wait_until([&finished] { return finished; }, 180000));

    EXPECT_LE(most.load(), 3);
    // The upper bound alone would also hold if the checks ran one after another, so at least two
    // must have overlapped.
    EXPECT_GE(most.load(), 2) << "the checks did not run side by side";
    // Four valid logins at two requests each; any second look would push the number above eight.
    EXPECT_EQ(site.requests(kHomePath), 8);
    for (const platforms::HealthRow& row : health.rows()) {
        EXPECT_EQ(row.state, LoginState::Valid) << row.entry.account.id;
        EXPECT_FALSE(row.busy);
        ASSERT_TRUE(row.days_left.has_value());
        // Slightly under thirty, because some time has passed since the expiry was written.
        EXPECT_GT(*row.days_left, 29.9);
    }
}

}  // namespace
