// The restore dialog's choices beyond the two folders: the archives as restore points,
// the files of the chosen point with checkboxes, and what to do with existing files.
#pragma once

#include "app/restore_job.h"

// The archive list, read off the GUI thread when the folder text changes and about once
// a second; a click on a line picks it as the restore point, a second click drops it.
void draw_restore_points(RestoreState& restore);

// A collapsed section, headed with the chosen point, that holds the choice between
// overwriting and keeping existing files and the files of the point (of every archive
// without one): a filter field and a tree with checkboxes, sizes and times, read from the
// headers off the GUI thread.
void draw_restore_files(RestoreState& restore);

// Overwrite (the default) or keep the files already in the target.
void draw_existing_choice(RestoreState& restore);

// What a start now restores: the picked point, the checked files of its tree, the choice
// for existing files. Nothing picked or checked restores everything.
RestoreChoice dialog_restore_choice(const RestoreState& restore);
