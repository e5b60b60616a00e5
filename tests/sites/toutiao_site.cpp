/*
 * Serves a home page and a video form that is assembled anew for each request from a template and
 * the current settings. The form uploads the chosen video and cover, leads through up to three
 * cover confirmations, may put a resolution dialog before publishing, and then posts one
 * submission. That submission includes how many confirmations were clicked, so a test can tell
 * whether the whole chain was completed.
 */
#include "toutiao_site.h"

namespace sites {

namespace {

// Opens html and body only; whatever is appended must close both. The pages here are built on this
// head instead of html(), which would add the closing tags itself.
const char* const kToutiaoHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/jquery.min.js"></script>)"
    R"(<script src="/stand-in.js"></script></head><body>)";

const char* const kToutiaoLoggedInHome = R"(
<div class="user-panel">创作者</div><div class="auth-avator user-auth-avator">头像</div>
</body></html>)";

// After the login the avatar element replaces the login box in place. The user-panel element
// appears only when the home page is loaded again with the cookie.
const char* const kToutiaoLoginPage = R"(
<div id="login">扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="auth-avator user-auth-avator">头像</div>';
});
</script>
</body></html>)";

// With the resolution dialog on, the first click on submit only shows the dialog, and a second
// click on submit sends the form. Once sent, further clicks do nothing, so one page load gives at
// most one submission. The cover name is filled in only when its upload is answered; publishing
// earlier submits an empty one.
const char* const kToutiaoUploadForm = R"(
<div class="upload"><input type="file" id="video-file" accept="video/*"></div>
<div id="video-status"></div>
<div class="article-title-wrap"><input type="text" id="title"></div>
<textarea class="byte-textarea abstract" id="abstract"></textarea>
<div class="fake-upload-trigger">封面</div>
<div id="cover-dialog" style="display:none">
  <ul><li id="local-tab">本地上传</li><li>视频截取</li></ul>
  <div id="local-pane" style="display:none">
    <input type="file" id="cover-file" accept="image/jpg,image/jpeg,image/png,image/x-png,image/webp">
  </div>
</div>
%CONFIRMATIONS%
<span class="choice" data-value="原创">原创</span><span class="choice" data-value="转载">转载</span>
<button class="submit">发布</button>
<div id="resolution" style="display:none"><div class="resolution-modal-footer">
  <button class="cancel-btn">取消</button><button class="ok-btn">继续</button></div></div>
<script>
var page = {video: '', cover: '', original: '', confirmations: 0, submitted: false, resolutionShown: false};
var confirmSteps = %STEPS%;
function showConfirm(index) { if (index < confirmSteps.length) $(confirmSteps[index]).show(); }
$.each(confirmSteps, function (index, selector) {
  $(selector).find('.confirm').on('click', function () {
    $(selector).hide(); page.confirmations += 1; showConfirm(index + 1);
  });
});
$('#video-file').on('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) { $('#video-status').text('上传失败'); return; }
    page.video = answer.name;
    $('#title').val(answer.name);
    $('#video-status').html('<span>上传成功</span>');
  });
});
$('.fake-upload-trigger').on('click', function () { $('#cover-dialog').show(); });
$('#local-tab').on('click', function () { $('#local-pane').show(); });
$('#cover-file').on('change', function () {
  showConfirm(0);
  standIn.upload(this, 'cover').then(function (answer) { page.cover = answer.name; });
});
$('.choice').on('click', function () { page.original = $(this).data('value'); });
$('.resolution-modal-footer .cancel-btn').on('click', function () { $('#resolution').hide(); });
$('.submit').on('click', function () {
  if (page.submitted) return;
  if (%RESOLUTION% && !page.resolutionShown) { page.resolutionShown = true; $('#resolution').show(); return; }
  page.submitted = true;
  standIn.submit({title: $('#title').val(), abstract: $('#abstract').val(), original: page.original,
                  video: page.video, cover: page.cover, confirmations: page.confirmations});
});
%ALERT%
</script>
</body></html>)";

// The three confirmations, in the order the cover dialog asks for them.
const char* const kConfirmations[] = {
    R"(<div id="crop" style="display:none"><div class="confirm">完成裁剪</div></div>)",
    R"(<div id="crop-ok" style="display:none"><button class="confirm">确定</button></div>)",
    R"(<div class="m-xigua-dialog m-modal m-dialog-edit" id="edit" style="display:none">)"
    R"(<button class="confirm">确定</button></div>)",
};
// Entries match kConfirmations by index. The inner single quotes belong to the text, because it is
// pasted into the script as array elements.
const char* const kConfirmSelectors[] = {"'#crop'", "'#crop-ok'", "'#edit'"};

}  // namespace

ToutiaoSite::ToutiaoSite() {
    page("/profile_v4/index", [this](const httplib::Request& request) { return home(request); });
    page("/profile_v4/xigua/upload-video",
         [this](const httplib::Request& request) { return upload_form(request); });
}

std::string ToutiaoSite::home(const httplib::Request& request) const {
    return std::string(kToutiaoHead) + (logged_in(request) ? kToutiaoLoggedInHome : kToutiaoLoginPage);
}

// The settings are read at each request, so a change shows on the next load of the form and not on
// one already open.
std::string ToutiaoSite::upload_form(const httplib::Request& request) const {
    if (!logged_in(request)) return std::string(kToutiaoHead) + "<div>请先登录</div></body></html>";
    std::string form = kToutiaoUploadForm;
    std::string confirmations;
    std::string steps = "[";
    // The count must stay within 0 to 3, the length of both arrays. With 2, steps becomes
    // ['#crop','#crop-ok']: choosing a cover shows the first, its click shows the second, and the
    // click there ends the chain, as index 2 is not below the length. With 0 the list is [] and no
    // confirmation appears.
    for (int index = 0; index < cover_confirmations_; ++index) {
        confirmations += kConfirmations[index];
        steps += std::string(index ? "," : "") + kConfirmSelectors[index];
    }
    replace_mark(form, "%CONFIRMATIONS%", confirmations);
    replace_mark(form, "%STEPS%", steps + "]");
    // Becomes a bare script literal inside the submit handler's condition, so false leaves the
    // dialog out entirely.
    replace_mark(form, "%RESOLUTION%", resolution_dialog_ ? "true" : "false");
    // The alert ends the script, so it opens after the click and change handlers are attached.
    // When it is off, the mark still has to be removed for the script to parse.
    replace_mark(form, "%ALERT%", alert_on_upload_form_ ? "alert('欢迎使用西瓜视频');" : "");
    return std::string(kToutiaoHead) + form;
}

}  // namespace sites
