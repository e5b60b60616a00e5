/*
 * Builds one warning and sends it twice: to the console with the platform's name in front, and to
 * the running job without it.
 */
#include "category_warning.h"

#include "core/console.h"
#include "core/running_job.h"
#include "platform_info.h"

namespace platforms {

void warn_category_not_found(const PlatformInfo& platform, const QString& category) {
    if (category.isEmpty()) return;
    const QString warning =
        QStringLiteral("未找到分类“") + category + QStringLiteral("”，按页面默认分类发布");
    print_console(platform.display_name + QStringLiteral("：") + warning);
    core::job_note(warning);
}

}  // namespace platforms
