/*
 * Serves a creator home page, which doubles as the login page, and a video upload form that
 * reports what was chosen on it. Each page is the shared head plus a body, and the form body has
 * marks that are filled on each request from the settings a test made. Those settings are atomics,
 * or a list under its own lock, since server threads read them; a change shows on the next page
 * load. In the browser the handlers collect choices in one page object, which the publish button
 * submits along with the title and description fields.
 */
#include "iqiyi_site.h"

#include "support/html_escape.h"

namespace sites {

namespace {

// The head leaves body and html open, so each text appended to it has to close them.
const char* const kIqiyiHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head><body>)";

// Once the login comes through, the script swaps the login entry for the user entry in place, with
// no reload.
const char* const kIqiyiLoginPage = R"(
<ul id="nav"><li id="login">扫码登录</li></ul>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<li class="user">创作者</li>';
});
</script>
</body></html>)";

// The upload counts as finished only when the file is answered and a script tag with an integrity
// attribute has loaded or failed; with no such tag it stays unfinished. Finishing writes the file
// name into the title, replacing what was typed before. A frame becomes the cover only on confirm:
// clicking frame 2 and stopping there submits an empty cover.
const char* const kIqiyiUploadForm = R"(
<ul class="nav"><li class="user">创作者</li></ul>
<input type="file" id="video" accept="video/*">
<div id="status"></div>
<ul class="uv-form-list uv-form-list-ugc">
  <li><label>标题</label><input type="text" id="title"></li>
  <li><div class="set-cover" id="set-cover">设置封面</div></li>
</ul>
<div placeholder="输入视频简介"><textarea id="description"></textarea></div>
<div class="mp-popup-content selector-modal-wrap" id="frames" style="display: none">
  <div class="cover-list-wrap">
    <div class="cover-item" data-frame="1">帧一</div><div class="cover-item" data-frame="2">帧二</div>
    <div class="cover-item" data-frame="3">帧三</div>
  </div>
  <a id="next">下一步</a>
</div>
<div class="base-cover-new" id="cover-confirm" style="display: none"><a id="confirm">确定</a></div>
<div class="mp-select-pulldown__list">%ENTRIES%</div>
<div class="mp-input__tag-wrap"><input type="text" id="tag"></div>
<span class="type" id="original">原创类型</span><span class="type" id="reprint">转载类型</span>
<button id="publish"><span>发布</span></button>
<script>
var page = {question: null, video: '', frame: '', cover: '', category: null, tags: [], enters: 0, type: ''};
function byId(id) { return document.getElementById(id); }
// A real upload outlasts the library fetch by far: this one finishes no sooner than the CDN script has
// loaded or failed, so the shortened pauses of a test cannot outrun it.
var cdnSettled = new Promise(function (resolve) {
  new MutationObserver(function (changes, observer) {
    var script = document.querySelector('script[integrity]');
    if (!script) return;
    observer.disconnect();
    script.addEventListener('load', resolve);
    script.addEventListener('error', resolve);
  }).observe(document, {childList: true, subtree: true});
});
byId('video').addEventListener('change', function () {
  Promise.all([standIn.upload(this, 'video'), cdnSettled]).then(function (results) {
    var answer = results[0];
    if (!answer.ok) { byId('status').textContent = '上传失败'; return; }
    setTimeout(function () {
      page.video = answer.name;
      byId('title').value = answer.name;
      byId('status').innerHTML = '<i class="mp-iconsvg svg-complete rt">上传完成</i>';
    }, %DELAY%);
  });
});
byId('set-cover').addEventListener('click', function () { byId('frames').style.display = 'block'; });
document.querySelectorAll('.cover-item').forEach(function (item) {
  item.addEventListener('click', function () { page.frame = item.dataset.frame; });
});
byId('next').addEventListener('click', function () {
  byId('frames').style.display = 'none';
  byId('cover-confirm').style.display = 'block';
});
byId('confirm').addEventListener('click', function () {
  page.cover = page.frame;
  byId('cover-confirm').style.display = 'none';
});
document.querySelectorAll('.mp-select-pulldown__list > div').forEach(function (entry) {
  entry.addEventListener('click', function () { page.category = entry.textContent; });
});
byId('tag').addEventListener('keydown', function (event) {
  if (event.key !== 'Enter') return;
  page.enters += 1;
  page.tags.push(byId('tag').value);
  byId('tag').value = '';
});
document.querySelectorAll('.type').forEach(function (type) {
  type.addEventListener('click', function () { page.type = type.textContent; });
});
byId('publish').addEventListener('click', function () {
  standIn.submit({question: page.question, title: byId('title').value, description: byId('description').value,
                  video: page.video, cover: page.cover, category: page.category, tags: page.tags,
                  enters: page.enters, type: page.type});
});
%QUESTION%
</script>
</body></html>)";

}  // namespace

IqiyiSite::IqiyiSite() {
    page("/", [this](const httplib::Request& request) { return home(request); });
    page("/zadeviv/publish/video", [this](const httplib::Request& request) { return upload_form(request); });
}

void IqiyiSite::set_categories(std::vector<std::string> categories) {
    // Server threads may be reading the list for a form at this moment.
    std::lock_guard guard(categories_lock_);
    categories_ = std::move(categories);
}

std::string IqiyiSite::home(const httplib::Request& request) const {
    // The explicit string is needed because both operands of the plus would otherwise be character
    // pointers.
    return std::string(kIqiyiHead) +
           (logged_in(request) ? R"(<ul><li class="user">创作者</li></ul></body></html>)" : kIqiyiLoginPage);
}

std::string IqiyiSite::upload_form(const httplib::Request& request) const {
    if (!logged_in(request)) return std::string(kIqiyiHead) + "<div>请先登录</div></body></html>";
    std::string entries;
    {
        // The lock covers just the building of the entries, not the rest of the page.
        std::lock_guard guard(categories_lock_);
        // Escaping and white-space: pre keep the text and its blanks as given. An empty name still
        // gives an entry, whose click records an empty string, unlike the null of no click.
        for (const std::string& category : categories_)
            entries += R"(<div style="white-space: pre">)" + test_support::html_escape(category) + "</div>";
    }
    std::string form = kIqiyiUploadForm;
    replace_mark(form, "%ENTRIES%", entries);
    // The number becomes the setTimeout argument: 200 shows the finished mark 200 ms after both
    // the file answer and the script have settled.
    replace_mark(form, "%DELAY%", std::to_string(upload_delay_ms_));
    // The question lands at the end of the page script, after the handlers are attached. confirm
    // blocks the script until answered and gives true or false; without it page.question stays
    // null.
    replace_mark(form, "%QUESTION%",
                 question_on_form_ ? "page.question = confirm('是否继续上次的编辑？');" : "");
    return std::string(kIqiyiHead) + form;
}

}  // namespace sites
