#include "cookie_auth_manage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <thread>

#include "core/console.h"
#include "core/log.h"
#include "platforms/jobs.h"
#include "ui_CookieAuthManage.h"

namespace {

const QStringList& expiry_tags() {
    static const QStringList tags{"toutiao",  "iqiyi",  "bilibili", "sohu", "qq_om",
                                  "kuaishou", "douyin", "weibo",    "xhs"};
    return tags;
}

}  // namespace

CookieAuthManage::CookieAuthManage(const AccountMap& accounts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui_CookieAuthManage>()), accounts_(accounts) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("登陆状态已经失效，需要重新授权"));
    // In the order the buttons are connected.
    rows_ = {
        {"toutiao", "今日头条", ui_->cookie_status_toutiao, ui_->btn_toutiao_auth, "toutiao_login_auth"},
        {"weibo", "新浪微博", ui_->cookie_status_weibo, ui_->btn_weibo_auth, "weibo_login_auth"},
        {"iqiyi", "爱奇艺号", ui_->cookie_status_iqiyi, ui_->btn_iqiyi_auth, "iqiyi_login_auth"},
        {"bilibili", "哔哩哔哩", ui_->cookie_status_bili, ui_->btn_bili_auth, "bilibili_login_auth"},
        {"sohu", "搜狐号", ui_->cookie_status_sohu, ui_->btn_sohu_auth, "sohu_login_auth"},
        {"qq_om", "企鹅号", ui_->cookie_status_qq_om, ui_->btn_qq_om_auth, "qqom_login_auth"},
        {"douyin", "抖音", ui_->cookie_status_douyin, ui_->btn_douyin_auth, "douyin_login_auth"},
        {"kuaishou", "快手", ui_->cookie_status_kuaishou, ui_->btn_kuaishou_auth, "kuaishou_login_auth"},
        {"xhs", "小红书", ui_->cookie_status_xhs, ui_->btn_xhs_auth, "xhs_login_auth"},
    };
    initData();
    bind_event();
}

CookieAuthManage::~CookieAuthManage() = default;

bool CookieAuthManage::cookie_expired(const QString& tag, const AccountRecord& account) {
    return expiry_tags().contains(tag) && account.cookie_expired_at <= QDateTime::currentSecsSinceEpoch();
}

void CookieAuthManage::initData() {
    for (const auto& [tag, account] : accounts_) expired_[tag] = cookie_expired(tag, account);
    for (const Row& row : rows_) {
        const auto found = accounts_.find(row.tag);
        if (found == accounts_.end()) {
            row.button->setEnabled(false);
            continue;
        }
        if (expired_[row.tag]) render_status(row.status, found->second, true);
    }
}

void CookieAuthManage::render_status(QLabel* status, const AccountRecord& account, bool expired) {
    auto* layout = new QHBoxLayout(status);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel;
    if (expired && account.is_open == 1) {
        label->setText(QStringLiteral("登陆状态失效"));
        label->setStyleSheet(QStringLiteral("color:#f00;"));
    }
    layout->addWidget(label);
}

void CookieAuthManage::bind_event() {
    for (const Row& row : rows_)
        connect(row.button, &QPushButton::clicked, this, [this, &row] { reauthorise(row); });
}

void CookieAuthManage::reauthorise(const Row& row) {
    const auto found = accounts_.find(row.tag);
    const platforms::LoginJob* job = platforms::find_login_job(row.login_job);
    if (found != accounts_.end() && job) {
        print_console(QStringLiteral("请在弹出的浏览器窗口中完成登录操作"));
        std::thread([login = *job, account = found->second, name = row.login_job] {
            try {
                login(account.gid, account);
            } catch (const std::exception& error) {
                logger::warning_exception(error, name);
            }
        }).detach();
    } else {
        print_console(QStringLiteral("暂不支持%1重新授权").arg(row.name));
    }
    close();
}
