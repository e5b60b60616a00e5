#include "xhs_site.h"

namespace sites {

namespace {

const char* const kXhsHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head><body>)";

// When the wait ends, the login element is swapped for the user-info element the form page also
// carries. The form itself comes only with another request for the page.
const char* const kXhsLoginPage = R"(
<div id="login">扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="cursor-pointer flex-center user-info">创作者</div>';
});
</script>
</body></html>)";

// The reUpload element appears only after an accepted upload. A refused one shows its failure text
// and leaves video as it was.
const char* const kPostForm = R"(
<div class="cursor-pointer flex-center user-info">创作者</div>
<input type="file" id="video" accept="video/*">
<div class="video-container" id="preview"></div>
<div class="titleInput c-input"><input type="text" id="title"></div>
<div class="topic-container"><p id="description"></p></div>
<button id="publish"><span>发布</span></button>
<script>
var page = {video: ''};
document.getElementById('video').addEventListener('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) { document.getElementById('preview').textContent = '上传失败'; return; }
    page.video = answer.name;
    document.getElementById('preview').innerHTML = '<div class="reUpload">重新上传</div>';
  });
});
document.getElementById('publish').addEventListener('click', function () {
  standIn.submit({title: document.getElementById('title').value,
                  description: document.getElementById('description').innerText, video: page.video});
});
</script>
</body></html>)";

}  // namespace

XhsSite::XhsSite() {
    page("/creator/post", [this](const httplib::Request& request) { return post_page(request); });
}

std::string XhsSite::post_page(const httplib::Request& request) const {
    return std::string(kXhsHead) + (logged_in(request) ? kPostForm : kXhsLoginPage);
}

}  // namespace sites
