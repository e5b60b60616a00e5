#include "cookie_auth_manage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/background_job.h"
#include "core/console.h"
#include "platforms/platform_catalogue.h"
#include "ui_CookieAuthManage.h"
#include "widgets/form_child.h"

CookieAuthManage::CookieAuthManage(const AccountMap& accounts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui_CookieAuthManage>()), accounts_(accounts) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("登陆状态已经失效，需要重新授权"));
    // One row per platform with a login job; the form names its widgets by the platform's word.
    for (const platforms::PlatformInfo& platform : platforms::platform_catalogue()) {
        if (platform.login_job_name.isEmpty()) continue;
        rows_.push_back(
            {platform.tag, platform.display_name,
             form_child<QLabel>(*this, QStringLiteral("cookie_status_") + platform.form_word),
             form_child<QPushButton>(*this, QStringLiteral("btn_%1_auth").arg(platform.form_word)),
             platform.login_job_name});
    }
    initData();
    bind_event();
}

CookieAuthManage::~CookieAuthManage() = default;

bool CookieAuthManage::cookie_expired(const QString& tag, const AccountRecord& account) {
    const platforms::PlatformInfo* platform = platforms::find_platform(tag);
    return platform && !platform->login_job_name.isEmpty() &&
           account.cookie_expired_at <= QDateTime::currentSecsSinceEpoch();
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
        core::run_detached(row.name + QStringLiteral("重新授权"),
                           [login = *job, account = found->second] { login(account.gid, account); });
    } else {
        print_console(QStringLiteral("暂不支持%1重新授权").arg(row.name));
    }
    close();
}
