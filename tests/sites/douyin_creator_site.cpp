/*
 * Serves one address that is either a login page or an upload form, depending on the request's
 * login state. The form's script models an upload that is still being processed after the file
 * arrived, so a test can see whether the title was typed in that time and whether publishing
 * waited for the end.
 */
#include "douyin_creator_site.h"

namespace sites {

namespace {

const char* const kDouyinCreatorHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head><body>)";

const char* const kDouyinCreatorLoginPage = R"(
<div id="login">扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="semi-navigation-footer">创作者</div>';
});
</script>
</body></html>)";

// finishUpload holds the pending completion, and finishUploadIn clears it on taking it, so it runs
// once whether typing or the delay comes first. With a delay of 5000, a title typed 1000 ms after
// the file arrived finishes the upload at 1200, and the later timer finds nothing to do. The video
// name is set only on completion, so publishing earlier submits an empty one.
const char* const kDouyinCreatorUploadForm = R"(
<div class="semi-navigation-footer">创作者</div>
<div class="card-container-creator-layout"><input type="file" id="video" accept="video/*"></div>
<div id="status"></div>
<div class="notranslate public-DraftEditor-content" role="combobox" contenteditable="true" id="title"
     style="min-height: 20px"></div>
<div class="preview-box" id="preview"></div>
<button id="publish">发布</button>
<script>
var page = {video: '', uploaded: false, titleWhileUploading: false};
var finishUpload = null;
function finishUploadIn(ms) {
  var finish = finishUpload;
  finishUpload = null;
  if (finish) setTimeout(finish, ms);
}
document.getElementById('video').addEventListener('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) { document.getElementById('status').textContent = '上传失败'; return; }
    finishUpload = function () {
      page.video = answer.name;
      page.uploaded = true;
      document.getElementById('preview').innerHTML = '<div>重新上传</div>';
    };
    if (page.titleWhileUploading) finishUploadIn(200);
    else setTimeout(function () { finishUploadIn(0); }, %DELAY%);
  });
});
document.getElementById('title').addEventListener('input', function () {
  if (page.uploaded) return;
  page.titleWhileUploading = true;
  finishUploadIn(200);
});
document.getElementById('publish').addEventListener('click', function () {
  standIn.submit({title: document.getElementById('title').innerText, video: page.video,
                  uploaded: page.uploaded, title_while_uploading: page.titleWhileUploading});
});
</script>
</body></html>)";

}  // namespace

DouYinCreatorSite::DouYinCreatorSite() {
    page("/content/upload", [this](const httplib::Request& request) { return upload_page(request); });
}

std::string DouYinCreatorSite::upload_page(const httplib::Request& request) const {
    if (!logged_in(request)) return std::string(kDouyinCreatorHead) + kDouyinCreatorLoginPage;
    std::string form = kDouyinCreatorUploadForm;
    const std::string mark = "%DELAY%";
    // The delay is written into the page when it is served, so a later change reaches only pages
    // loaded after it. The mark must stay in the form: replace throws when find gives no position.
    form.replace(form.find(mark), mark.size(), std::to_string(upload_delay_ms_));
    return std::string(kDouyinCreatorHead) + form;
}

}  // namespace sites
