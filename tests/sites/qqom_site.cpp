/*
 * Serves a home or login page and a video form that can be saved as a draft or published. The form
 * is a template filled per request with the sub-category entries and, if wanted, the publish
 * button. Its script keeps the clicked entry, tags and file names in a page object, and both
 * buttons submit that object through one function, differing only in the action. A page can
 * therefore submit more than once, each time with the state it has by then.
 */
#include "qqom_site.h"

namespace sites {

namespace {

const char* const kQqomLoggedInHome = R"(<div class="omui-avatar">头像</div>)";

// The script swaps the login block for the avatar that marks a logged-in home page, without a
// reload.
const char* const kQqomLoginPage = R"(<div id="login">微信扫码登录</div>
<script>
standIn.awaitLogin(function () {
  document.getElementById('login').outerHTML = '<div class="omui-avatar">头像</div>';
});
</script>)";

// The click handler is bound directly to the spans, so they must exist before this script runs.
// The entries script sits inside the list element, higher up in the page, and has added them by
// then.
const char* const kQqomVideoForm = R"(
<input type="file" id="video-file" accept="video/*">
<div class="omui-textarea"><textarea id="desc"></textarea></div>
<div id="-category_id">%ENTRIES%</div>
<div class="omui-suggestion"><input type="text" id="tag"></div>
<input type="file" id="cover-file" accept="image/jpeg,image/jpg,image/png,image/svg">
<div id="status"></div>
<div style="height: 1500px"></div>
<button class="omui-button" id="draft">存草稿</button>
%PUBLISH%
<script>
var page = {video: '', cover: '', sub_category: '', tags: []};
function record(action) {
  standIn.submit({action: action, description: $('#desc').val(), sub_category: page.sub_category,
                  tags: page.tags, video: page.video, cover: page.cover});
}
$('#-category_id span').on('click', function () { page.sub_category = $(this).text(); });
$('#tag').on('keydown', function (event) {
  if (event.key === 'Enter') { page.tags.push($(this).val()); $(this).val(''); }
});
$('#video-file').on('change', function () {
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#status').html('<i class="omui-icon omui-icon-success-reverse">上传完成</i>');
  });
});
$('#cover-file').on('change', function () {
  page.cover = this.files[0].name;
  standIn.upload(this, 'cover');
});
$('#draft').on('click', function () { record('draft'); });
$('#publish').on('click', function () { record('publish'); });
</script>)";

const char* const kPublishButton =
    R"(<button class="omui-button omui-button--primary" id="publish"><span>发布</span></button>)";

// Entries go in as text nodes built by the page, so quotes in them stay text.
std::string entries_markup(const std::vector<std::string>& entries) {
    // The vector becomes a JSON array, which is also a JavaScript literal: entries a and b give
    // (["a","b"]).forEach(...). An empty list gives [] and adds nothing. dump throws if an entry
    // is not valid UTF-8.
    nlohmann::json texts = entries;
    return "<script>" + std::string("(") + texts.dump() +
           ").forEach(function (text) { var span = document.createElement('span'); span.textContent = text;"
           " document.getElementById('-category_id').appendChild(span); });</script>";
}

}  // namespace

QqomSite::QqomSite() {
    page("/", [this](const httplib::Request& request) { return home(request); });
    page("/article/videoPublish", [this](const httplib::Request& request) { return video_form(request); });
}

void QqomSite::set_sub_categories(std::vector<std::string> entries) {
    std::lock_guard guard(entries_lock_);
    sub_categories_ = std::move(entries);
}

std::string QqomSite::home(const httplib::Request& request) const {
    return html(logged_in(request) ? kQqomLoggedInHome : kQqomLoginPage);
}

std::string QqomSite::video_form(const httplib::Request& request) const {
    if (!logged_in(request)) return html("<div>请先登录</div>");
    std::string form = kQqomVideoForm;
    {
        // Held while the markup is built, since the test may replace the list from another thread.
        std::lock_guard guard(entries_lock_);
        replace_mark(form, "%ENTRIES%", entries_markup(sub_categories_));
    }
    // Without the button the script still runs, because jQuery binds a handler to an empty
    // selection without error.
    replace_mark(form, "%PUBLISH%", publish_button_ ? kPublishButton : "");
    return html(form);
}

}  // namespace sites
