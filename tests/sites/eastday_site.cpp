/*
 * Serves the pages of a content back-office to a program under test: a root page that depends on
 * the login state, and a video form whose script reports what was done to it. The constructor ties
 * each path to a member function, which checks the login and picks or fills a page text. In the
 * browser, handlers gather clicks, tags and file names in one page object, and record passes it to
 * standIn.submit together with the current title and description. The video name is stored only
 * once its upload is answered with ok, while the cover name is stored as soon as a file is chosen.
 */
#include "eastday_site.h"

namespace sites {

namespace {

const char* const kEastdayLoggedInHome =
    R"(<div class="user-info-box"><span class="info-name">东方号作者</span></div>)";

// The script fills in the captcha and nothing else, so the user name and password must be in their
// fields by the time the prompt callback submits the form.
const char* const kEastdayLoginForm = R"(
<form method="post" action="/api/password-login" id="login">
  <input type="text" name="username" placeholder="请输入手机号">
  <input type="password" name="password" placeholder="密码">
  <input type="text" name="captcha" placeholder="验证码">
  <input type="hidden" name="next" value="/">
  <button type="submit">登录</button>
</form>
<script>
standIn.whenPrompted(function () {
  document.querySelector('[name=captcha]').value = '8k3x';
  document.getElementById('login').submit();
});
</script>)";

// The description box comes filled in by the page; categories hold one entry padded with blanks.
const char* const kEastdayVideoForm = R"(
<div id="videoUpload"><input type="file" name="file" id="video-file"></div>
<div id="video-status"></div>
<input type="text" placeholder="请输入标题（5-30字）" id="title">
<textarea placeholder="请输入视频简介" id="desc">页面自带的简介</textarea>
<div id="tags"><input class="input-new-tag"></div>
<label class="el-radio__label" data-mode="auto">自动封面</label>
<label class="el-radio__label" data-mode="custom">自定义封面</label>
<div id="coverUpload" style="display:none"><input type="file" name="file" id="cover-file"></div>
<div class="cover-cropper-wrapper" id="cropper" style="display:none"><div class="dfh-btn-group">
  <button id="crop-cancel">取消</button><button id="crop-ok">确定</button></div></div>
<ul><li class="el-select-dropdown__item">娱乐</li><li class="el-select-dropdown__item"> 体育 </li>
  <li class="el-select-dropdown__item">科技</li></ul>
<button type="button" id="send"><span>发表</span></button>
<div class="el-message-box" id="box" style="display:none">
  <button type="button" id="box-ok"><span>确定</span></button></div>
<script>
var page = {video: '', cover: '', tags: [], cover_mode: '', cropped: false, categories: []};
function record(confirmed) {
  standIn.submit({title: $('#title').val(), description: $('#desc').val(), tags: page.tags,
                  cover_mode: page.cover_mode, cropped: page.cropped, categories: page.categories,
                  confirmed: confirmed, injected: !!window.injected, video: page.video, cover: page.cover});
}
$('#video-file').on('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#video-status').html('<div class="video-sucess-info">上传成功</div>');
  });
});
// Like the real page, each tag replaces the input with a new one.
$('#tags').on('keydown', '.input-new-tag', function (event) {
  if (event.key !== 'Enter') return;
  page.tags.push($(this).val());
  $(this).replaceWith('<input class="input-new-tag">');
});
$('.el-radio__label').on('click', function () { page.cover_mode = $(this).data('mode'); });
$('#cover-file').on('change', function () {
  page.cover = this.files[0].name;
  $('#cropper').show();
  standIn.upload(this, 'cover');
});
$('#crop-ok').on('click', function () { page.cropped = true; $('#cropper').hide(); });
$('.el-select-dropdown__item').on('click', function () { page.categories.push($(this).text()); });
$('#send').on('click', function () { if (%BOX%) $('#box').show(); else record(false); });
$('#box-ok').on('click', function () { $('#box').hide(); record(true); });
</script>)";

}  // namespace

// The handlers hold a pointer to this object, so it must outlive the serving of requests.
EastdaySite::EastdaySite() {
    page("/", [this](const httplib::Request& request) { return root(request); });
    page("/newpagevideo", [this](const httplib::Request& request) { return video_form(request); });
}

// The login state is looked up per request, so the same address turns from form to home page after
// a login.
std::string EastdaySite::root(const httplib::Request& request) const {
    return html(logged_in(request) ? kEastdayLoggedInHome : kEastdayLoginForm);
}

std::string EastdaySite::video_form(const httplib::Request& request) const {
    if (!logged_in(request)) return html("<div>请先登录</div>");
    // The value must match exactly: a request without the parameter reads as an empty string and
    // gets the error page too.
    if (request.get_param_value("from") != "/pageindex") return html("<div>页面参数错误</div>");
    // A fresh copy per request keeps the mark in the template for the next one.
    std::string form = kEastdayVideoForm;
    // The word becomes the condition in the click handler of the send button. With true the click
    // only opens the box, and its button then submits with confirmed set to true; with false the
    // click submits at once with confirmed set to false.
    replace_mark(form, "%BOX%", message_box_ ? "true" : "false");
    return html(form);
}

}  // namespace sites
