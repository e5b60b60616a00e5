#include "weibo_site.h"

namespace sites {

namespace {

const char* const kLoggedInHome = R"(<div class="gn_set S_line1">设置</div><div>我的首页</div>)";
const char* const kLoggedOutHome = R"(<div class="login-tip">请登录</div>)";

const char* const kLoginForm = R"(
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

const char* const kPostPage = R"(
<textarea node-type="textEl" id="text">有什么新鲜事想分享给大家？</textarea>
<input type="file" name="video" id="video-file">
<div id="video-layer" style="display:none">
  <input type="text" action-type="inputTitle" id="video-title">
  <div class="video_upbox" id="upbox"></div>
  <div class="W_layer_btn"><a node-type="completeBtn" id="complete">完成</a></div>
</div>
<div class="W_layer W_layer_pop " id="notice" style="display:none"><a id="notice-ok">知道了</a></div>
<a node-type="submit" id="submit">发布</a>
<script>
var page = {video: '', title: '', notice_closed: false};
$('#video-file').on('change', function () {
  $('#video-layer').show();
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#upbox').html('<span class="W_icon icon_succ">上传完成</span>');
  });
});
$('#complete').on('click', function () {
  page.title = $('#video-title').val();
  $('#video-layer').hide();
  if (%NOTICE%) $('#notice').show();
});
$('#notice-ok').on('click', function () { page.notice_closed = true; $('#notice').hide(); });
$('#submit').on('click', function () {
  standIn.submit({text: $('#text').val(), title: page.title, video: page.video,
                  notice_closed: page.notice_closed});
});
</script>)";

void replace(std::string& text, const std::string& mark, const std::string& by) {
    text.replace(text.find(mark), mark.size(), by);
}

}  // namespace

WeiboSite::WeiboSite() {
    page("/", [this](const httplib::Request& request) { return home(request); });
    page("/home", [this](const httplib::Request& request) { return post_page(request); });
    page("/signup/signin.php", [this](const httplib::Request& request) { return login_page(request); });
}

std::string WeiboSite::login_return_address() const {
    std::lock_guard guard(return_lock_);
    return return_address_;
}

std::string WeiboSite::home(const httplib::Request& request) const {
    return html(logged_in(request) ? kLoggedInHome : kLoggedOutHome);
}

std::string WeiboSite::post_page(const httplib::Request& request) const {
    if (!logged_in(request)) return html(kLoggedOutHome);
    std::string page_text = kPostPage;
    replace(page_text, "%NOTICE%", notice_layer_ ? "true" : "false");
    return html(page_text);
}

std::string WeiboSite::login_page(const httplib::Request& request) {
    const std::string back = request.get_param_value("r");
    {
        std::lock_guard guard(return_lock_);
        return_address_ = back;
    }
    if (request.get_param_value("entry") != "blog") return html("<div>参数错误</div>");
    std::string form = kLoginForm;
    replace(form, "%NEXT%", nlohmann::json(back).dump());
    replace(form, "%CHECK%", security_check_ ? "true" : "false");
    return html(form);
}

}  // namespace sites
