/*
 * Serves a login page whose form posts to the base class's password-login route, taking along the
 * address the browser came with. Opening the page stores that address under a mutex, because pages
 * are rendered on server threads while a test reads it from its own.
 */
#include "sina_login_site.h"

namespace sites {

namespace {

const char* const kSinaLoginLoginForm = R"(
<form method="post" action="/api/password-login">
  <input type="text" name="username"><input type="password" name="password">
  <input type="hidden" name="next" id="next"><input type="submit" value="登录">
</form>
<div id="check" style="display:none">请完成安全验证</div>
<script>
standIn.mirrorValues();
document.getElementById('next').value = %NEXT%;
if (%CHECK%) document.querySelector('form').addEventListener('submit', function (event) {
  event.preventDefault();
  document.getElementById('check').style.display = 'block';
});
</script>)";

}  // namespace

SinaLoginSite::SinaLoginSite() {
    page("/signup/signin.php", [this](const httplib::Request& request) { return login_page(request); });
}

std::string SinaLoginSite::login_return_address() const {
    std::lock_guard guard(return_lock_);
    return return_address_;
}

std::string SinaLoginSite::login_page(const httplib::Request& request) {
    const std::string back = request.get_param_value("r");
    {
        // Stored before the entry check, so the address is remembered even when the answer is the
        // parameter error.
        std::lock_guard guard(return_lock_);
        return_address_ = back;
    }
    if (request.get_param_value("entry") != "blog") return html("<div>参数错误</div>");
    std::string form = kSinaLoginLoginForm;
    // Dumping as JSON yields a quoted, escaped script string: a"b becomes "a\"b".
    replace_mark(form, "%NEXT%", nlohmann::json(back).dump());
    replace_mark(form, "%CHECK%", security_check_ ? "true" : "false");
    return html(form);
}

}  // namespace sites
