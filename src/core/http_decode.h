#pragma once

#include <QString>
#include <string>

namespace http {

// The reply text by the charset its Content-Type declares; without a usable one, strict UTF-8, then
// GB18030 (which covers GBK), then UTF-8 with replacement characters.
QString decode_reply(const std::string& body, const std::string& content_type);

}  // namespace http
