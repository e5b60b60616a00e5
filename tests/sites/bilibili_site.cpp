/*
 * Serves a small imitation of the Bilibili upload back-office, with a home page, a passport page
 * and an upload page. The upload page is put together for each request from string constants, the
 * login state and the switches set by the test. Its script gathers uploads and choices in one page
 * object in the browser, and clicking submit sends that object to the site for the test to read.
 */
#include "bilibili_site.h"

namespace sites {

namespace {

// Leaves the body open; whatever is appended must close body and html. The shared script loads
// here because the inline scripts further down use standIn as soon as they run.
const char* const kBilibiliHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head><body>)";

// The same element appears in the home page, in the login page after login and in the upload form.
// The other two spell it out themselves, so a change here must be repeated there.
const char* const kMarker = R"(<div class="nav-item message">消息</div>)";

// Login only swaps the element in place. The upload form is not in this page, so the browser has
// to request the address again to get it.
const char* const kBilibiliLoginPage = R"(
<div id="login">扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="nav-item message">消息</div>';
});
</script>
</body></html>)";

// The guide is a full-page layer above the form: clicks reach the form only once it is gone.
const char* const kFeatureGuide =
    R"(<div class="new-feature-guide-v2-container" style="position: fixed; inset: 0; z-index: 1000;)"
    R"( background: #00000080">新功能引导</div>)";

// The crop box stays hidden until a cover file is chosen. Submit reads croppedCover, which is
// filled only by the confirm click, so an unconfirmed cover is submitted as empty.
const char* const kCoverDialog = R"(
<div class="cover-v2-detail-wrp"><input type="file" id="cover" accept="image/*"></div>
<div class="upload-v3-zoomIn cover-crop" id="crop" style="display: none"><div id="crop-ok">确认</div></div>)";

// Both a finished upload, which writes the file name, and a chosen template, which clears the
// field, overwrite the title, so a title typed earlier is lost. Category and tags come only from
// the template's data attributes. The 1500px spacer pushes the submit button far down the page.
const char* const kBilibiliUploadForm = R"(
<div class="nav-item message">消息</div>
<input type="file" name="buploader" id="video" accept="video/*">
<div class="item-status-wrp" id="status"></div>
%COVER%
<div class="template-op"><p id="template-op">选择模板</p></div>
<div class="template-list-small-container" id="templates" style="display: none">%TEMPLATES%</div>
<div class="content-title-v2-input-wrp"><input type="text" id="title"></div>
<div style="height: 1500px"></div>
<span class="submit-btn-group-add" id="submit">立即投稿</span>
<script>
var page = {video: '', cover: '', croppedCover: '', template: '', category: '', tags: ''};
function byId(id) { return document.getElementById(id); }
byId('video').addEventListener('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) { byId('status').textContent = '上传失败'; return; }
    page.video = answer.name;
    byId('title').value = answer.name;
    byId('status').innerHTML = '<i class="icon-success-v2">上传完成</i>';
  });
});
if (byId('cover')) {
  byId('cover').addEventListener('change', function () {
    byId('crop').style.display = 'block';
    standIn.upload(this, 'cover').then(function (answer) { page.cover = answer.name; });
  });
  byId('crop-ok').addEventListener('click', function () {
    page.croppedCover = page.cover;
    byId('crop').style.display = 'none';
  });
}
byId('template-op').addEventListener('click', function () { byId('templates').style.display = 'block'; });
document.querySelectorAll('.template-list-small-item').forEach(function (entry) {
  entry.addEventListener('click', function () {
    page.template = entry.textContent;
    page.category = entry.dataset.category;
    page.tags = entry.dataset.tags;
    byId('title').value = '';
    byId('templates').style.display = 'none';
  });
});
byId('submit').addEventListener('click', function () {
  standIn.submit({title: byId('title').value, video: page.video, cover: page.croppedCover,
                  template: page.template, category: page.category, tags: page.tags,
                  guide_gone: !document.querySelector('.new-feature-guide-v2-container')});
});
</script>
</body></html>)";

}  // namespace

BilibiliSite::BilibiliSite() {
    // Logged out, the home page sends the browser away, so opening home again is a real visit.
    require_login("/v2", "/passport/login");
    page("/v2",
         [](const httplib::Request&) { return std::string(kBilibiliHead) + kMarker + "</body></html>"; });
    page("/passport/login", [](const httplib::Request&) {
        return std::string(kBilibiliHead) + "<div>扫码登录</div></body></html>";
    });
    // Captures this because the form depends on switches that tests may change between requests;
    // the other two pages are constant.
    page("/video/upload.html", [this](const httplib::Request& request) { return upload_form(request); });
}

std::string BilibiliSite::upload_form(const httplib::Request& request) const {
    // Logged-out visitors get the login page before any switch is looked at, so the guide never
    // covers it.
    if (!logged_in(request)) return std::string(kBilibiliHead) + kBilibiliLoginPage;
    std::string templates;
    // Numbering starts at 1: a count of 2 gives 模板1 and 模板2, and 0 gives no entries. All entries
    // share one category and tag list, so only the template text shows which was clicked.
    for (int index = 1; index <= templates_; ++index)
        templates +=
            R"(<div class="template-list-small-item" data-category="生活" data-tags="vlog,日常">模板)" +
            std::to_string(index) + "</div>";
    std::string form = kBilibiliUploadForm;
    // Without the dialog there is no element with id cover. The script tests for it first;
    // otherwise the failed lookup would stop the script before the template and submit handlers
    // were attached.
    replace_mark(form, "%COVER%", cover_dialog_ ? kCoverDialog : "");
    replace_mark(form, "%TEMPLATES%", templates);
    return std::string(kBilibiliHead) + (feature_guide_ ? kFeatureGuide : "") + form;
}

}  // namespace sites
