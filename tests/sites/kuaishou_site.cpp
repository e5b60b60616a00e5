/*
 * Serves a creator home or login page and a video upload form with a category list. Both handlers
 * check the login on each request and put the shared head before the body they choose. The form
 * body gets its list entries from the categories set by the test, read under a lock because
 * requests run on server threads. In the browser the upload answer and the category click are kept
 * in a page object, and publish submits them with the description text.
 */
#include "kuaishou_site.h"

#include "support/html_escape.h"

namespace sites {

namespace {

// Body and html are left open here, so what follows must close them.
const char* const kKuaishouHead =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head><body>)";

// The callback replaces the login block with the same user-info block that a logged-in request
// gets straight away.
const char* const kKuaishouLoginPage = R"(
<div id="login">扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="user-info">创作者</div>';
});
</script>
</body></html>)";

// Entries keep their blanks (white-space: pre), so only a trimmed comparison matches them.
const char* const kKuaishouUploadForm = R"(
<div class="user-info">创作者</div>
<input type="file" id="video" accept="video/*">
<div class="file-name-card" id="card"></div>
<div class="published-description" contenteditable="true" style="min-height: 20px"></div>
<div class="el-select-dropdown"><ul class="el-select-dropdown__list">%ENTRIES%</ul></div>
<button id="publish"><span>发布</span></button>
<script>
var page = {video: '', category: null};
document.getElementById('video').addEventListener('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) { document.getElementById('card').innerHTML = '<span>上传失败</span>'; return; }
    page.video = answer.name;
    document.getElementById('card').innerHTML = '<span>' + answer.name + '</span><span>上传完成</span>';
  });
});
document.querySelectorAll('.el-select-dropdown__list li').forEach(function (entry) {
  entry.addEventListener('click', function () { page.category = entry.textContent; });
});
document.getElementById('publish').addEventListener('click', function () {
  standIn.submit({description: document.querySelector('.published-description').innerText,
                  video: page.video, category: page.category, injected: window.injected === true});
});
</script>
</body></html>)";

}  // namespace

KuaiShouSite::KuaiShouSite() {
    page("/profile", [this](const httplib::Request& request) { return home(request); });
    page("/article/publish/video", [this](const httplib::Request& request) { return upload_form(request); });
}

// Replaces the whole list; forms already loaded keep their old entries.
void KuaiShouSite::set_categories(std::vector<std::string> categories) {
    std::lock_guard guard(categories_lock_);
    categories_ = std::move(categories);
}

std::string KuaiShouSite::home(const httplib::Request& request) const {
    return std::string(kKuaishouHead) +
           (logged_in(request) ? R"(<div class="user-info">创作者</div></body></html>)" : kKuaishouLoginPage);
}

// The login is checked before the list is read, so a logged-out request gets just the notice.
std::string KuaiShouSite::upload_form(const httplib::Request& request) const {
    if (!logged_in(request)) return std::string(kKuaishouHead) + "<div>请先登录</div></body></html>";
    std::string entries;
    {
        std::lock_guard guard(categories_lock_);
        // Blanks survive in the entry, and a click records its textContent untrimmed: an entry " a
        // " is recorded with both blanks.
        for (const std::string& category : categories_)
            entries += R"(<li style="white-space: pre">)" + test_support::html_escape(category) + "</li>";
    }
    std::string form = kKuaishouUploadForm;
    const std::string mark = "%ENTRIES%";
    // The template must contain the mark: if find returned npos, replace would throw
    // std::out_of_range.
    form.replace(form.find(mark), mark.size(), entries);
    return std::string(kKuaishouHead) + form;
}

}  // namespace sites
