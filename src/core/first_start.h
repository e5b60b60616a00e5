#pragma once

// What start-up prepares before any page is built.
namespace config {

// Creates the data and music folders and stores their paths as settings; throws core::Error.
void work_ready();

}  // namespace config
