/*
 * Serves a home page and a video form whose script collects what the browser does and posts it as
 * one JSON submission. Both pages choose their markup from the session cookie, which the base
 * class hands out at login. Choosing a video uploads it; an accepted upload puts the file name
 * into the title and marks the tip as successful, so a title typed earlier is overwritten. Clicks
 * on categories and entered tags pile up in lists, in order and with duplicates.
 */
#include "sohu_site.h"

namespace sites {

namespace {

const char* const kSohuLoggedInHome = R"(<div class="user-wrap">搜狐号</div>)";

// The script swaps in the logged-in markup without a reload. A later request for the home page
// gets the same user-wrap element, then by way of the cookie.
const char* const kSohuLoginPage = R"(<div id="login">登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="user-wrap">搜狐号</div>';
});
</script>)";

// Categories: one entry carries both quote kinds, one is padded with blanks (matched after trimming); one
// sub-category entry is empty, so running its step with an empty text would click it.
const char* const kSohuVideoForm = R"(
<div class="upload-area"><input type="file" name="video" id="video-file"></div>
<div class="video-item"><p id="tip" class="upload-tip">上传中</p></div>
<div class="publish-title"><input type="text" id="title"></div>
<textarea class="abstract-main-textarea" id="abstract">页面自带的简介</textarea>
<div class="tag-box"><input type="text" id="tag"></div>
<div class="upload-file mp-upload" id="cover-trigger">上传封面</div>
<div class="win-mask" id="cover-dialog" style="display:none">
  <input type="file" id="cover-file">
  <p class="button positive-button" id="cover-ok" style="display:none">确定</p>
</div>
<div style="height: 1500px"></div>
<div class="plugin-dropdown" id="categories"><ul>
  <li>资讯</li><li>  体育  </li><li>科技</li><li id="quoted"></li></ul></div>
<div class="plugin-dropdown" id="sub-categories"><ul><li>足球</li><li>篮球</li><li></li></ul></div>
<span class="active" id="publish">发布</span><span class="active">发布设置</span>
<script>
var page = {video: '', cover: '', categories: [], sub_categories: [], tags: []};
document.getElementById('quoted').textContent = '他说"好"和\'行\'';
$('#categories li').on('click', function () { page.categories.push($(this).text()); });
$('#sub-categories li').on('click', function () { page.sub_categories.push($(this).text()); });
$('#tag').on('keydown', function (event) {
  if (event.key === 'Enter') { page.tags.push($(this).val()); $(this).val(''); }
});
$('#video-file').on('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#title').val(answer.name);
    $('#tip').addClass('upload-success').text('上传成功');
  });
});
$('#cover-trigger').on('click', function () { $('#cover-dialog').show(); });
$('#cover-file').on('change', function () {
  page.cover = this.files[0].name;
  $('#cover-ok').show();
  standIn.upload(this, 'cover');
});
$('#cover-ok').on('click', function () { page.cover_confirmed = true; $('#cover-dialog').hide(); });
$('#publish').on('click', function () {
  standIn.submit({title: $('#title').val(), abstract: $('#abstract').val(), categories: page.categories,
                  sub_categories: page.sub_categories, tags: page.tags, injected: !!window.injected,
                  video: page.video, cover: page.cover, cover_confirmed: !!page.cover_confirmed});
});
%ALERT%
</script>)";

}  // namespace

SohuSite::SohuSite() {
    page("/mpfe/v3/main/first/page", [this](const httplib::Request& request) { return home(request); });
    page("/mpfe/v3/main/news/addvideo",
         [this](const httplib::Request& request) { return video_form(request); });
}

std::string SohuSite::home(const httplib::Request& request) const {
    return html(logged_in(request) ? kSohuLoggedInHome : kSohuLoginPage);
}

// The login check comes first, so a browser without the session gets a notice with no form
// elements in it.
std::string SohuSite::video_form(const httplib::Request& request) const {
    if (!logged_in(request)) return html("<div>请先登录</div>");
    std::string form = kSohuVideoForm;
    const std::string mark = "%ALERT%";
    // With the alert off, the mark is replaced by nothing; left in place it would be a script
    // syntax error, and none of the form's handlers would be attached. The alert is the script's
    // last statement, so the handlers are already attached when it blocks the page. The template
    // must hold the mark, since replace throws std::out_of_range for a position of npos.
    form.replace(form.find(mark), mark.size(), alert_on_form_ ? "alert('欢迎使用搜狐号');" : "");
    return html(form);
}

}  // namespace sites
