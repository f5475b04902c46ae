#pragma once
// The number of files the program may hold open at once.

namespace tessaline {

// Raises the soft limit on open files to the hard one. Many probes and clips
// each hold pipes while they run; the common soft limit of 1,024 is a
// default for old programs, not a ceiling meant for us. A failure changes
// nothing.
void raise_open_file_limit();

}  // namespace tessaline
