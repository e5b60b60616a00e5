/*
 * Serves two paths from fixed HTML and decides on each request, by logged_in, whether the visitor
 * gets the real page or the logged-out one. On the post page the script gathers state in one page
 * object as the upload, the title layer and the notice are worked through, and the submit link
 * sends that object with the text to standIn.submit.
 */
#include "weibo_site.h"

namespace sites {

namespace {

const char* const kWeiboLoggedInHome = R"(<div class="gn_set S_line1">设置</div><div>我的首页</div>)";
const char* const kLoggedOutHome = R"(<div class="login-tip">请登录</div>)";

// The title is copied into page only by the complete link, so submitting without that click sends
// an empty title. A refused upload returns early: video stays empty and the success mark is not
// shown.
const char* const kPostPage = R"(
<textarea node-type="textEl" id="text">有什么新鲜事想分享给大家？</textarea>
<input type="file" name="video" id="video-file">
<div id="video-layer" style="display:none">
  <input type="text" action-type="inputTitle" id="video-title">
  <div class="video_upbox" id="upbox"></div>
  <div class="W_layer_btn"><a node-type="completeBtn" id="complete">完成</a></div>
</div>
<div class="W_layer W_layer_pop " id="notice" style="display:none"><a id="notice-ok">知道了</a></div>
<a node-type="submit" id="submit">发布</a>
<script>
var page = {video: '', title: '', notice_closed: false};
$('#video-file').on('change', function () {
  $('#video-layer').show();
  standIn.upload(this, 'video').then(function (answer) {
    if (!answer.ok) return;
    page.video = answer.name;
    $('#upbox').html('<span class="W_icon icon_succ">上传完成</span>');
  });
});
$('#complete').on('click', function () {
  page.title = $('#video-title').val();
  $('#video-layer').hide();
  if (%NOTICE%) $('#notice').show();
});
$('#notice-ok').on('click', function () { page.notice_closed = true; $('#notice').hide(); });
$('#submit').on('click', function () {
  standIn.submit({text: $('#text').val(), title: page.title, video: page.video,
                  notice_closed: page.notice_closed});
});
</script>)";

}  // namespace

WeiboSite::WeiboSite() {
    page("/", [this](const httplib::Request& request) { return home(request); });
    page("/home", [this](const httplib::Request& request) { return post_page(request); });
}

std::string WeiboSite::home(const httplib::Request& request) const {
    return html(logged_in(request) ? kWeiboLoggedInHome : kLoggedOutHome);
}

std::string WeiboSite::post_page(const httplib::Request& request) const {
    if (!logged_in(request)) return html(kLoggedOutHome);
    std::string page_text = kPostPage;
    // The mark stands bare inside the script's if. Left unreplaced it would be a syntax error, and
    // none of the page's handlers would be bound.
    replace_mark(page_text, "%NOTICE%", notice_layer_ ? "true" : "false");
    return html(page_text);
}

}  // namespace sites
