/*
 * Serves a single path whose answer depends only on login: the login view, or a one-page
 * application that picks its view in the browser. A fragment is not sent to the server, so the
 * script's route function reads location.hash, at load and again on each hashchange. The editor
 * view keeps its state in one page object and passes it to standIn.submit through record.
 */
#include "yidian_site.h"

namespace sites {

namespace {

// The form stays hidden until the login link is clicked, so a browser has to click before it can
// type. The next field carries the Home view's address along with the login.
const char* const kLoginView = R"HTML(
<div class="header"><a href="javascript:void(0)" id="open-login">登录</a></div>
<form method="post" action="/api/password-login" id="login" style="display:none">
  <input type="text" name="username"><input type="password" name="password">
  <input type="hidden" name="next" value="/#/Home">
  <button type="submit">登 录</button>
</form>
<script>$('#open-login').on('click', function () { $('#login').show(); });</script>)HTML";

// The views sit in text/template scripts, which the browser neither renders nor runs, so
// showEditor must insert the markup before it binds handlers, and each entry starts with fresh
// state. An accepted video upload overwrites the title with the file name, so a title typed
// earlier is lost. A tag counts only once Enter is pressed, and the cover's file box shows only
// under the second tab (index 1). Publishing records nothing until the dialog and then the final
// confirmation are accepted; a draft is recorded at once.
const char* const kApp = R"(
<div id="view"></div>
<script type="text/template" id="home-view"><span class="user-name">一点号作者</span></script>
<script type="text/template" id="editor-view">
<input type="file" class="upload-input" id="video-file">
<div class="video-info"><span id="status" class="status">上传中</span></div>
<div class="title row"><input type="text" id="title"></div>
<div class="cate"><span class="cascader-btn" id="cate-btn">选择分类</span></div>
<ul class="cascader-menu-list" id="cate-menu" style="display:none">
  <li><span>体育赛事</span></li><li><span>体育</span></li><li><span>科技</span></li></ul>
<div style="height: 1500px"></div>
<div class="cover-container" id="cover-trigger">封面</div>
<div id="cover-dialog" style="display:none">
  <div class="tab-banner"><span class="tab-banner-item">推荐</span><span class="tab-banner-item">本地上传</span></div>
  <div class="local-upload-box" id="local-box" style="display:none">
    <div class="mp-uploader-container cover-border"><input type="file" id="cover-file"></div>
    <button class="confirm-btn" id="cover-ok">确认</button>
  </div>
</div>
<div class="tags row"><input type="text" id="tag"></div>
<button id="draft">存草稿</button><button id="publish">发布</button>
<div id="dialog" style="display:none"><button id="dialog-ok">确定</button></div>
<div class="relative-container" id="final" style="display:none"><button id="final-ok">确定</button></div>
</script>
<script>
var finalConfirmation = %FINAL%;
var page;
function record(action) {
  standIn.submit({action: action, title: $('#title').val(), category: page.category, tags: page.tags,
                  cover_tab: page.cover_tab, cover_confirmed: page.cover_confirmed,
                  video: page.video, cover: page.cover});
}
function showEditor() {
  page = {video: '', cover: '', category: '', tags: [], cover_tab: '', cover_confirmed: false};
  $('#view').html($('#editor-view').html());
  $('#video-file').on('change', function () {
    standIn.upload(this, 'video').then(function (answer) {
      if (!answer.ok) return;
      page.video = answer.name;
      $('#title').val(answer.name);
      $('#status').addClass('success').text('上传成功');
    });
  });
  $('#cate-btn').on('click', function () { $('#cate-menu').show(); });
  $('#cate-menu span').on('click', function () { page.category = $(this).text(); $('#cate-menu').hide(); });
  $('#cover-trigger').on('click', function () { $('#cover-dialog').show(); });
  $('.tab-banner-item').on('click', function () {
    page.cover_tab = $(this).text();
    $('#local-box').toggle($(this).index() === 1);
  });
  $('#cover-file').on('change', function () {
    page.cover = this.files[0].name;
    standIn.upload(this, 'cover');
  });
  $('#cover-ok').on('click', function () { page.cover_confirmed = true; $('#cover-dialog').hide(); });
  $('#tag').on('keydown', function (event) {
    if (event.key === 'Enter') { page.tags.push($(this).val()); $(this).val(''); }
  });
  $('#publish').on('click', function () { $('#dialog').show(); });
  $('#dialog-ok').on('click', function () { $('#dialog').hide(); if (finalConfirmation) $('#final').show(); });
  $('#final-ok').on('click', function () { record('publish'); });
  $('#draft').on('click', function () { record('draft'); });
}
function route() {
  if (location.hash === '#/Writing/videoEditor') showEditor();
  else if (location.hash === '#/Home') $('#view').html($('#home-view').html());
  else $('#view').html('');
}
window.addEventListener('hashchange', route);
route();
</script>)";

}  // namespace

YidianSite::YidianSite() {
    page("/", [this](const httplib::Request& request) { return root(request); });
}

std::string YidianSite::root(const httplib::Request& request) const {
    // Decided before the fragment matters: a logged-out visitor gets the login view even at the
    // editor's address.
    if (!logged_in(request)) return html(kLoginView);
    std::string app = kApp;
    // Becomes a JavaScript literal assigned to finalConfirmation; the bare mark would stop the
    // whole script from parsing, and no view would appear.
    replace_mark(app, "%FINAL%", final_confirmation_ ? "true" : "false");
    return html(app);
}

}  // namespace sites
