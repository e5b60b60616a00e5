#pragma once

#include <QString>
#include <map>

namespace test_support {

// The domain texts of the download site table as delivered (key "domain_..." to text), so that a test can
// keep them while it points every address at loopback; extra keys override.
std::map<QString, QString> delivered_domains(const std::map<QString, QString>& overrides = {});

}  // namespace test_support
