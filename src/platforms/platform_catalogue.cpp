/*
 * Builds one static table of platform rows on first use and answers lookups from it by tag, job
 * name or form order. Each row ties fixed data to a page class through small lambdas, and the
 * build then adds publish, login and opener jobs that hold a reference to their own row. The
 * lookups hand out pointers into the table, so its size and element addresses must stay fixed once
 * it is built. Rows added by tests therefore have to arrive before the first lookup of any kind.
 */
#include "platform_catalogue.h"

#include <algorithm>
#include <limits>

#include "core/error.h"
#include "job_runner.h"
#include "pages/bilibili.h"
#include "pages/douyin.h"
#include "pages/eastday.h"
#include "pages/iqiyi.h"
#include "pages/kuaishou.h"
#include "pages/qqom.h"
#include "pages/qutoutiao.h"
#include "pages/sohu.h"
#include "pages/toutiao.h"
#include "pages/weibo.h"
#include "pages/xhs.h"
#include "pages/yidian.h"

namespace platforms {

namespace {

// Adding a platform is adding its row here (and its page class).
std::vector<PlatformInfo> rows() {
    // The order here is the catalogue order, which also decides ties in in_form_order. Designated
    // initialisers must follow the member order of PlatformInfo, and a member left out keeps its
    // default. The baidu row sets only its two names, so is_publish_target() is false for it and
    // add_jobs gives it no jobs.
    return {
        {.tag = "baidu", .display_name = "百家号"},
        {.tag = "toutiao",
         .display_name = "今日头条",
         .form_word = "toutiao",
         .hosts_key = "toutiao",
         .cookie_prefix = "toutiao_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .expiry_checked_before_publishing = true,
         .opener_line = "正在打开今日头条...",
         .login_job_name = "toutiao_login_auth",
         .places = {.settings_section = 1, .authorisation_row = 1, .choice_box = {110, 30, 71, 16}},
         .page = bind_page<Toutiao>({
             .publish = [](Toutiao& page, const AccountRecord&,
                           const VideoItem& item) { return page.publish_video(item); },
             .login = [](Toutiao& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "iqiyi",
         .display_name = "爱奇艺号",
         .form_word = "iqiyi",
         .hosts_key = "iqiyi",
         .cookie_prefix = "iqiyi_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .expiry_checked_before_publishing = true,
         .account_fields = {.category_catalogue = "iqiyi",
                            .category_required = true,
                            .own_work_box = "iqiyi_checkBox_original"},
         .opener_line = "正在打开爱奇艺...",
         .login_job_name = "iqiyi_login_auth",
         .places = {.settings_section = 3, .authorisation_row = 2, .choice_box = {30, 70, 71, 16}},
         .page = bind_page<Iqiyi>({
             .publish =
                 [](Iqiyi& page, const AccountRecord& account, const VideoItem& item) {
                     // Category and sub-category come from the account and not from the item, so
                     // every video of one account goes out under the same pair.
                     return page.publish_video(item, account.catename, account.sub_catename);
                 },
             .login = [](Iqiyi& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "eastday",
         .display_name = "东方号",
         .form_word = "eastday",
         .hosts_key = "eastday",
         .cookie_prefix = "eastday_",
         .login_kind = LoginKind::Password,
         .account_fields = {.category_catalogue = "eastday",
                            .category_required = true,
                            .sub_category = SubCategory::Cascade},
         .opener_line = "正在打开东方号...",
         .places = {.settings_section = 4, .choice_box = {340, 70, 61, 16}},
         .page = bind_page<EastDay>({
             .publish =
                 [](EastDay& page, const AccountRecord& account, const VideoItem& item) {
                     // Only the main category is passed: with SubCategory::Cascade the record
                     // keeps no sub-category to hand over. With no login lambda, add_jobs leaves
                     // login_job empty, which agrees with the missing login_job_name.
                     return page.publish_video(item.video_path, item.video_title, item.video_desc,
                                               item.image_path, account.catename, item.keys);
                 },
         })},
        {.tag = "yidian",
         .display_name = "一点号",
         .form_word = "yidian",
         .hosts_key = "yidian",
         .cookie_prefix = "yidian_",
         .login_kind = LoginKind::Password,
         .account_fields = {.category_catalogue = "yidian",
                            .category_required = true,
                            .sub_category = SubCategory::Stored},
         .opener_line = "正在打开一点号...",
         .places = {.settings_section = 6, .choice_box = {120, 70, 61, 16}},
         .page = bind_page<YiDian>({
             .publish =
                 [](YiDian& page, const AccountRecord& account, const VideoItem& item) {
                     // The order of these arguments differs from page to page: here the cover
                     // follows the title directly, while EastDay and Sohu take the description in
                     // between. All of them are strings, so a swap would still compile.
                     return page.publish_video(item.video_path, item.video_title, item.image_path,
                                               account.catename, item.keys);
                 },
         })},
        {.tag = "qq_om",
         .display_name = "企鹅号",
         .form_word = "qq_om",
         .hosts_key = "qq_om",
         .cookie_prefix = "qqom_",
         .login_kind = LoginKind::Manual,
         .login_days = 0.5,
         .expiry_checked_before_publishing = true,
         .account_fields = {.category_catalogue = "qqom",
                            .category_required = true,
                            .sub_category = SubCategory::Stored,
                            .own_work_box = "qq_om_original",
                            .section_title = "腾讯企鹅号"},
         .opener_line = "正在打开腾讯企鹅号...",
         .login_job_name = "qqom_login_auth",
         .places = {.settings_section = 5, .authorisation_row = 5, .choice_box = {270, 30, 61, 16}},
         .page = bind_page<QQOM>({
             .publish =
                 [](QQOM& page, const AccountRecord& account, const VideoItem& item) {
                     // This page takes the whole item, unlike the pages that get single fields.
                     // The 0.5 in login_days above is half a day, so a captured login counts for
                     // 12 hours.
                     return page.publish_video(item, account.catename, account.sub_catename);
                 },
             .login = [](QQOM& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "bili",
         .display_name = "哔哩哔哩",
         .opener_line = "正在打开哔哩哔哩...",
         .same_platform_as = "bilibili"},
        {.tag = "bilibili",
         .display_name = "哔哩哔哩",
         .form_word = "bili",
         .hosts_key = "bilibili",
         .cookie_prefix = "bilibili_",
         .login_kind = LoginKind::Manual,
         .login_days = 7,
         .expiry_checked_before_publishing = true,
         .opener_line = "正在打开哔哩哔哩...",
         .login_job_name = "bilibili_login_auth",
         .places = {.settings_section = 9, .authorisation_row = 3, .choice_box = {190, 70, 71, 16}},
         .page = bind_page<Bilibili>({
             .publish =
                 [](Bilibili& page, const AccountRecord& account, const VideoItem& item) {
                     // The publish job's name is built from the tag, giving
                     // publish_bilibili_video, although the form word is bili. The bili row before
                     // this one has no page and receives only a copy of this row's opener.
                     return page.publish_video(item.video_path, item.video_title, item.image_path,
                                               account.catename, item.keys);
                 },
             .login = [](Bilibili& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "sohu",
         .display_name = "搜狐号",
         .form_word = "sohu",
         .hosts_key = "sohu",
         .cookie_prefix = "sohu_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .expiry_checked_before_publishing = true,
         .account_fields = {.category_catalogue = "sohu",
                            .category_required = true,
                            .sub_category = SubCategory::Stored},
         .opener_line = "正在打开搜狐号...",
         .login_job_name = "sohu_login_auth",
         .places = {.settings_section = 8, .authorisation_row = 4, .choice_box = {270, 70, 61, 16}},
         .page = bind_page<Sohu>({
             .publish =
                 [](Sohu& page, const AccountRecord& account, const VideoItem& item) {
                     // Takes the description and both categories, the sub-category being one the
                     // record stores.
                     return page.publish_video(item.video_path, item.video_title, item.video_desc,
                                               item.image_path, account.catename, account.sub_catename,
                                               item.keys);
                 },
             .login = [](Sohu& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "qutoutiao",
         .display_name = "趣头条",
         .form_word = "qutoutiao",
         .hosts_key = "qutoutiao",
         .cookie_prefix = "qutoutiao_",
         .login_kind = LoginKind::Password,
         .account_fields = {.category_catalogue = "qutoutiao",
                            .category_required = true,
                            .sub_category = SubCategory::Stored},
         .opener_line = "正在打开趣头条...",
         .places = {.settings_section = 7, .choice_box = {340, 30, 61, 16}},
         .page = bind_page<QuToutiao>({
             .publish =
                 [](QuToutiao& page, const AccountRecord& account, const VideoItem& item) {
                     // The item goes over whole, with both categories from the account. There is
                     // no login lambda, so find_login_job has nothing to return for this row.
                     return page.publish_video(item, account.catename, account.sub_catename);
                 },
         })},
        {.tag = "weibo",
         .display_name = "新浪微博",
         .form_word = "weibo",
         .hosts_key = "weibo",
         .cookie_prefix = "weibo_",
         .login_kind = LoginKind::Password,
         .login_days = 1,
         .account_fields = {.topics = true},
         .opener_line = "正在打开新浪微博...",
         .login_job_name = "weibo_login_auth",
         .places = {.settings_section = 2, .authorisation_row = 8, .choice_box = {190, 30, 71, 16}},
         .page = bind_page<Weibo>({
             .publish =
                 [](Weibo& page, const AccountRecord&, const VideoItem& item) {
                     // The title fills the first two parameters. This is the one password row that
                     // also has a login job: its lambda below calls password_login() without an
                     // account id, where the manual rows call login_auth(account.id).
                     return page.publish_video(item.video_title, item.video_title, item.video_path);
                 },
             .login = [](Weibo& page, const AccountRecord&) { page.password_login(); },
         })},
        {.tag = "douyin",
         .display_name = "抖音",
         .form_word = "douyin",
         .hosts_key = "douyin",
         .cookie_prefix = "douyin_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .expiry_checked_before_publishing = true,
         .opener_line = "正在打开抖音...",
         .login_job_name = "douyin_login_auth",
         .places = {.settings_section = 10, .authorisation_row = 6, .choice_box = {30, 110, 61, 16}},
         .page = bind_page<DouYin>({
             .publish = [](DouYin& page, const AccountRecord&,
                           const VideoItem& item) { return page.publish_video(item); },
             .login = [](DouYin& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "kuaishou",
         .display_name = "快手",
         .form_word = "kuaishou",
         .hosts_key = "kuaishou",
         .cookie_prefix = "kuaishou_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .expiry_checked_before_publishing = true,
         .account_fields = {.category_catalogue = "kuaishou"},
         .opener_line = "正在打开快手...",
         .login_job_name = "kuaishou_login_auth",
         .places = {.settings_section = 11, .authorisation_row = 7, .choice_box = {110, 110, 61, 16}},
         .page = bind_page<KuaiShou>({
             .publish = [](KuaiShou& page, const AccountRecord& account,
                           const VideoItem& item) { return page.publish_video(item, account.catename); },
             .login = [](KuaiShou& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
        {.tag = "xhs",
         .display_name = "小红书",
         .form_word = "xhs",
         .hosts_key = "xhs",
         .cookie_prefix = "xhs_",
         .login_kind = LoginKind::Manual,
         .login_days = 30,
         .opener_line = "正在打开小红书...",
         .login_job_name = "xhs_login_auth",
         .places = {.settings_section = 12, .authorisation_row = 9, .choice_box = {190, 110, 61, 16}},
         .page = bind_page<Xhs>({
             .publish = [](Xhs& page, const AccountRecord&,
                           const VideoItem& item) { return page.publish_video(item); },
             .login = [](Xhs& page, const AccountRecord& account) { page.login_auth(account.id); },
         })},
    };
}

// Each job keeps a pointer to its own row: the rows live, unmoved, as long as the program.
void add_jobs(PlatformInfo& row) {
    // A row without a page keeps its empty job members, and the find functions test for that
    // before they return a job. In the table above this applies to baidu and bili.
    if (!row.page) return;
    // The group id is left unnamed because the runner does not need it. The row is captured by
    // reference, so a change made later through platform_for_tests is seen the next time the job
    // runs.
    row.publish_job = [&row](qint64, const AccountRecord& account, const std::vector<VideoItem>& items) {
        return run_publish_job(row, account, items);
    };
    // A page may be bound without a login lambda, as yidian is. Setting login_job regardless would
    // make a job that find_login_job takes for a usable one.
    if (row.page.login)
        row.login_job = [&row](qint64, const AccountRecord& account) { return run_login_job(row, account); };
    // Unlike the login job, the opener is given to every row that has a page.
    row.opener = [&row](const AccountRecord& account) { run_opener(row, account); };
}

// A function-local static exists from its first use, so a test can add rows before anything else
// here has run. catalogue() moves the rows out once and does not look at this list again.
std::vector<PlatformInfo>& added_for_tests() {
    static std::vector<PlatformInfo> added;
    return added;
}

// Kept apart from catalogue() because asking the table itself whether it exists would build it.
bool& catalogue_read() {
    static bool read = false;
    return read;
}

// The lambda runs once, on the first call from anywhere, and the language makes other threads wait
// for it to finish. The steps inside depend on their order: collect the rows, make the jobs, then
// share the openers.
std::vector<PlatformInfo>& catalogue() {
    static std::vector<PlatformInfo> table = [] {
        // Set before the rows are gathered, so a row that would come too late for this build is
        // refused instead of being silently left out.
        catalogue_read() = true;
        std::vector<PlatformInfo> built = rows();
        // Has to come before add_jobs: push_back may reallocate the vector, which would leave the
        // row references held by earlier jobs dangling.
        for (PlatformInfo& row : added_for_tests()) built.push_back(std::move(row));
        // From here on the vector must not grow, shrink or be reordered.
        for (PlatformInfo& row : built) add_jobs(row);
        // A separate pass, because bili stands before bilibili and the opener it copies does not
        // exist until add_jobs has reached the later row. The copy still refers to the bilibili
        // row, so opening bili runs with that row's data. Publish and login jobs are not shared,
        // so publish_bili_video finds nothing.
        for (PlatformInfo& row : built)
            for (const PlatformInfo& other : built)
                if (other.tag == row.same_platform_as) row.opener = other.opener;
        // The vector is built in place or moved out, and both keep its elements at the same
        // addresses. A copy would leave the jobs pointing at rows that are destroyed here.
        return built;
    }();
    return table;
}

}  // namespace

// The first call builds the table; the reference stays valid until the program's statics are
// destroyed.
const std::vector<PlatformInfo>& platform_catalogue() {
    return catalogue();
}

// Returns pointers into the catalogue and not copies, so a row's jobs can be called through them.
// Neither callback is kept after the return.
std::vector<const PlatformInfo*> in_form_order(const std::function<bool(const PlatformInfo&)>& listed,
                                               const std::function<int(const PlatformInfo&)>& place) {
    std::vector<const PlatformInfo*> rows;
    // Filtering comes first, so place is asked only about rows that listed accepted.
    for (const PlatformInfo& row : catalogue())
        if (listed(row)) rows.push_back(&row);
    // Zero or a negative place becomes the largest int, which puts such rows behind every placed
    // one.
    const auto rank = [&place](const PlatformInfo* row) {
        const int position = place(*row);
        return position > 0 ? position : std::numeric_limits<int>::max();
    };
    // Stability keeps rows of equal rank in catalogue order. With is_publish_target and
    // authorisation_row, toutiao (1) comes first and xhs (9) last of the placed rows; eastday,
    // yidian and qutoutiao have 0 and follow in that order. A plain sort could shuffle those
    // three.
    std::stable_sort(rows.begin(), rows.end(),
                     [&rank](const PlatformInfo* a, const PlatformInfo* b) { return rank(a) < rank(b); });
    return rows;
}

// Compares the exact tag from the front, so the first row wins if a tag occurs twice. The pointer
// may be kept, since rows do not move.
const PlatformInfo* find_platform(const QString& tag) {
    for (const PlatformInfo& row : catalogue())
        if (row.tag == tag) return &row;
    return nullptr;
}

// Builds each candidate name from the row's tag and compares it whole, so no name has to be taken
// apart. publish_baidu_video returns null because that row has no job, even though its tag is
// known.
const PublishJob* find_publish_job(const QString& name) {
    for (const PlatformInfo& row : catalogue())
        if (row.publish_job && row.publish_job_name() == name) return &row.publish_job;
    return nullptr;
}

// Here the name is stored in the row and not derived, because it can differ from the tag: qq_om
// uses qqom_login_auth. Both the job and the name must be there for a match.
const LoginJob* find_login_job(const QString& name) {
    for (const PlatformInfo& row : catalogue())
        if (row.login_job && row.login_job_name == name) return &row.login_job;
    return nullptr;
}

// Throws for an unknown tag, where find_platform returns null. The call reads the catalogue, so
// add_platform_for_tests throws after it.
PlatformInfo& platform_for_tests(const QString& tag) {
    for (PlatformInfo& row : catalogue())
        if (row.tag == tag) return row;
    throw core::Error("no platform " + tag.toStdString());
}

// The row needs only its page binding; its jobs are made together with the others when the table
// is built.
void add_platform_for_tests(PlatformInfo row) {
    // The jobs of the rows point at the rows, so the list never grows once built.
    if (catalogue_read()) throw core::Error("the platform catalogue has been read already");
    // Waits in the side list until the first lookup moves it behind the built-in rows.
    added_for_tests().push_back(std::move(row));
}

}  // namespace platforms
