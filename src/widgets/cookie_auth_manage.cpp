/*
 * Builds a dialog row for each platform that has a login job, marks the accounts whose login has
 * expired and passes a click on a row's button to the account service. The rows must exist before
 * initData and bind_event run, because both walk rows_. From then on rows_ has to stay as it is,
 * since the click handlers refer to its elements.
 */
#include "cookie_auth_manage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/console.h"
#include "platforms/account_service.h"
#include "platforms/platform_catalogue.h"
#include "ui_CookieAuthManage.h"
#include "widgets/guarded_handler.h"

namespace widgets {

CookieAuthManage::CookieAuthManage(platforms::AccountService& service, const AccountMap& accounts,
                                   QWidget* parent)
    : QDialog(parent), service_(service), ui_(std::make_unique<Ui_CookieAuthManage>()), accounts_(accounts) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("登陆状态已经失效，需要重新授权"));
    const auto has_login_job = [](const platforms::PlatformInfo& row) {
        return !row.login_job_name.isEmpty();
    };
    for (const platforms::PlatformInfo* platform : platforms::in_form_order(
             has_login_job, [](const platforms::PlatformInfo& row) { return row.places.authorisation_row; }))
        rows_.push_back(add_row(*platform));
    initData();
    bind_event();
}

CookieAuthManage::~CookieAuthManage() = default;

CookieAuthManage::Row CookieAuthManage::add_row(const platforms::PlatformInfo& platform) {
    auto* name = new QLabel(platform.display_name, this);
    name->setObjectName(QStringLiteral("label_") + platform.tag);
    name->setMinimumWidth(90);
    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("cookie_status_") + platform.form_word);
    status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* button = new QPushButton(QStringLiteral("重新授权"), this);
    button->setObjectName(QStringLiteral("btn_%1_auth").arg(platform.form_word));
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("hlayout_") + platform.tag);
    row->addWidget(name);
    row->addWidget(status, 1);
    row->addWidget(button);
    ui_->verticalLayout->addLayout(row);
    return {platform.tag, platform.display_name, status, button};
}

void CookieAuthManage::initData() {
    // Every account gets an entry here, so the lookup by row tag below finds a computed value for
    // any row that has an account.
    for (const auto& [tag, account] : accounts_)
        expired_[tag] = platforms::AccountService::login_expired(tag, account);
    for (const Row& row : rows_) {
        const auto found = accounts_.find(row.tag);
        if (found == accounts_.end()) {
            // Without an account there is nothing to log in again, so the row keeps an empty
            // status and a dead button.
            row.button->setEnabled(false);
            continue;
        }
        if (expired_[row.tag]) render_status(row.status, found->second, true);
    }
}

void CookieAuthManage::render_status(QLabel* status, const AccountRecord& account, bool expired) {
    // A widget accepts only one layout, so a status cell can be filled once.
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
    // The handler captures the element itself, not a copy; adding to or clearing rows_ after this
    // would leave it dangling.
    for (const Row& row : rows_)
        connect(row.button, &QPushButton::clicked, this,
                guarded(this, QStringLiteral("重新授权"), [this, &row] { reauthorise(row); }));
}

void CookieAuthManage::reauthorise(const Row& row) {
    const auto found = accounts_.find(row.tag);
    if (found != accounts_.end())
        service_.relogin(row.tag, found->second);
    else
        print_console(QStringLiteral("暂不支持%1重新授权").arg(row.name));
    // Reached only when nothing above threw: a failing relogin leaves the dialog open, with the
    // warning from guarded over it.
    close();
}

}  // namespace widgets
