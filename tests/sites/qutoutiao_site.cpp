/*
 * Serves a login form, a home page and a video form whose optional parts a test can switch on or
 * off. The form is copied from a template and its marks are filled from those switches on each
 * request. In the browser the choices gather in a page object, and submitting takes two steps:
 * publish only reveals the confirmation area, and the button inside it sends the data. Cover
 * handling is a chain of its own, where the trigger opens a dialog, choosing a file opens the
 * cropper, and confirming the crop closes both.
 */
#include "qutoutiao_site.h"

namespace sites {

namespace {

const char* const kQutoutiaoLoggedInHome = R"(<div class="avatar-wrapper">趣头条作者</div>)";

// This form has no script, so nothing is sent until the program itself fills it in and submits it.
const char* const kQutoutiaoLoginForm = R"(
<form method="post" action="/api/password-login">
  <input type="text" name="username" placeholder="手机号/邮箱">
  <input type="password" name="password" placeholder="密码">
  <input type="hidden" name="next" value="/page/first-page">
  <button type="submit" id="submit-login">登录</button>
</form>)";

// Two groups share the entry "明星", so a click shows which group was chosen.
const char* const kQutoutiaoVideoForm = R"(
<input type="file" id="inp-video-file">
<div class="upload-status" id="status"></div>
<input type="text" placeholder="内容标题5-30字" id="title">
%DESCRIPTION%
<dl class="category-items"><dt>娱乐</dt><dd>明星</dd><dd>综艺</dd></dl>
<dl class="category-items"><dt>体育</dt><dd>足球</dd><dd>明星</dd></dl>
<div class="content-tag"><input type="text" id="tag"></div>
<div style="height: 1500px"></div>
<div class="el-upload" id="cover-trigger">上传封面</div>
<div class="el-dialog" id="cover-dialog" style="display:none">
  <div class="tab"><p id="local-tab">本地上传</p><p>正文图片</p></div>
  <input type="file" id="cover-file">
</div>
<div class="el-dialog__wrapper dialog-img-cropper" id="cropper" style="display:none"><div class="el-dialog">
  <div class="el-dialog__footer"><button>取消</button><button id="crop-ok">确定</button></div></div></div>
<div class="handle-btns"><button id="publish">发布</button><button>预览</button>%THIRD%</div>
<div id="confirm" style="display:none">%CONFIRM%</div>
<script>
var page = {video: '', cover: '', entries: [], tags: [], cover_tab: '', cropped: false, third: false};
$('#inp-video-file').on('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#title').val(answer.name);
    $('#status').html('<span>上传成功</span>');
  });
});
$('.category-items dd').on('click', function () {
  page.entries.push($(this).parent().find('dt').text() + '/' + $(this).text());
});
$('#tag').on('keydown', function (event) {
  if (event.key === 'Enter') { page.tags.push($(this).val()); $(this).val(''); }
});
$('#cover-trigger').on('click', function () { $('#cover-dialog').show(); });
$('#local-tab').on('click', function () { page.cover_tab = $(this).text(); });
$('#cover-file').on('change', function () {
  page.cover = this.files[0].name;
  $('#cropper').show();
  standIn.upload(this, 'cover');
});
$('#crop-ok').on('click', function () { page.cropped = true; $('#cropper').hide(); $('#cover-dialog').hide(); });
$('#publish').on('click', function () { $('#confirm').show(); });
$('#third').on('click', function () { page.third = true; });
$('#confirm-ok').on('click', function () {
  standIn.submit({title: $('#title').val(), description: $('#desc').val(), entries: page.entries,
                  tags: page.tags, cover_tab: page.cover_tab, cropped: page.cropped, third: page.third,
                  video: page.video, cover: page.cover});
});
</script>)";

}  // namespace

QutoutiaoSite::QutoutiaoSite() {
    page("/page/first-page", [this](const httplib::Request& request) { return home(request); });
    // The login page needs no site state, so nothing is captured, and a logged-in request gets the
    // form as well.
    page("/login", [](const httplib::Request&) { return html(kQutoutiaoLoginForm); });
    page("/publish-content/video", [this](const httplib::Request& request) { return video_form(request); });
}

// A logged-out request gets only a notice here; the form has its own address.
std::string QutoutiaoSite::home(const httplib::Request& request) const {
    return html(logged_in(request) ? kQutoutiaoLoggedInHome : "<div>请先登录</div>");
}

std::string QutoutiaoSite::video_form(const httplib::Request& request) const {
    if (!logged_in(request)) return html("<div>请先登录</div>");
    // A finished upload overwrites the title with the file name, so a title typed earlier is lost.
    // Category clicks are recorded as group/entry: the shared entry gives "娱乐/明星" in the first
    // group and "体育/明星" in the second.
    std::string form = kQutoutiaoVideoForm;
    // The box starts with text of its own, which is submitted unless replaced. Without the box,
    // val() on the empty selection gives undefined for the description.
    replace_mark(
        form, "%DESCRIPTION%",
        description_box_
            ? R"(<div class="description-wrapper"><textarea id="desc">页面自带的简介</textarea></div>)"
            : "");
    // This puts a third button after publish and preview, with the same label as the cropper's
    // confirm button. A click on it only sets page.third, which otherwise stays false.
    replace_mark(form, "%THIRD%", third_handle_button_ ? R"(<button id="third">确定</button>)" : "");
    // Without this button the form cannot be submitted, as its click handler holds the only submit
    // call.
    replace_mark(form, "%CONFIRM%", confirm_button_ ? R"(<button id="confirm-ok">确认发布</button>)" : "");
    return html(form);
}

}  // namespace sites
