#pragma once

// What start-up prepares before any page is built.
namespace store {

// In a per-user home: makes the folder (owner only) and copies the installed editable settings into it when
// they are not there yet, so the operator's edits are never overwritten. Throws core::Error.
void prepare_home();

// Creates the data and music folders and stores their paths as settings; an installed copy keeps the folders
// its settings already name. Throws core::Error.
void work_ready();

}  // namespace store
