#pragma once

#include <functional>
#include <memory>

#include "publish_result.h"
#include "store/records.h"

namespace browser {
class WebDriver;
}

namespace platforms {

struct PlatformInfo;

// A platform's page driver made on a browser for an account, seen through the two calls a publish job needs.
struct BoundPublisher {
    std::function<void()> to_home;
    std::function<PublishResult(const VideoItem&)> publish_video;
};

// A platform's publisher class seen by the job runner, which knows no page class by name.
struct PageBinding {
    using Step = std::function<void(const PlatformInfo&, browser::WebDriver&, const AccountRecord&)>;

    std::function<BoundPublisher(const PlatformInfo&, browser::WebDriver&, const AccountRecord&)> publisher{};
    Step login{};  // empty when the platform has no login job
    Step to_home{};
    // The page class's look at the saved login: true when the back-office shows its logged-in page.
    std::function<bool(const PlatformInfo&, browser::WebDriver&, const AccountRecord&)> check_login{};

    explicit operator bool() const { return static_cast<bool>(publisher); }
};

// How a platform's jobs call its page class.
template <class Page>
struct PageCalls {
    // Calls publish_video with what this platform takes from the account and the item.
    std::function<PublishResult(Page&, const AccountRecord&, const VideoItem&)> publish;
    // The login job's operation; empty when the platform has no login job.
    std::function<void(Page&, const AccountRecord&)> login = {};
};

// Binds a page class built as Page(platform, driver, account).
template <class Page>
PageBinding bind_page(PageCalls<Page> calls) {
    PageBinding binding;
    binding.publisher = [publish = calls.publish](const PlatformInfo& platform, browser::WebDriver& driver,
                                                  const AccountRecord& account) {
        auto page = std::make_shared<Page>(platform, driver, account);
        return BoundPublisher{
            [page] { page->to_home(); },
            [page, publish, account](const VideoItem& item) { return publish(*page, account, item); }};
    };
    if (calls.login)
        binding.login = [login = calls.login](const PlatformInfo& platform, browser::WebDriver& driver,
                                              const AccountRecord& account) {
            Page page(platform, driver, account);
            login(page, account);
        };
    binding.to_home = [](const PlatformInfo& platform, browser::WebDriver& driver,
                         const AccountRecord& account) {
        Page page(platform, driver, account);
        page.to_home();
    };
    // A page without a login check (a stand-in page in tests) leaves the check unbound.
    if constexpr (requires(Page & page) { page.check_login(); })
        binding.check_login = [](const PlatformInfo& platform, browser::WebDriver& driver,
                                 const AccountRecord& account) {
            Page page(platform, driver, account);
            return page.check_login();
        };
    return binding;
}

}  // namespace platforms
